/*
 * Keeps a list of remembered accounts, each with a password and an area; the list is loaded from a
 * data file at construction and written back by Save. The file holds records
 * "account,password,area" joined by line breaks, with the whole text passed through TextToHex.
 * TextToHex writes each UTF-16 unit as four hex digits, low byte first. A password is sealed by
 * CPasswordSeal with the key file, bound to the account text, and stored as SEALED_PREFIX plus hex
 * bytes. Lookups ignore letter case, and Add puts an account at the front.
 */
#include "client/main/CSavePwd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include "client/main/CPasswordSeal.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/textconv.h"
#include "util/textfile.h"

namespace {

constexpr const wchar_t* HexDigits = L"0123456789abcdef";

// Accepts digits in both cases and returns -1 for any other character.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Code points to UTF-16 units and back; a lone surrogate stays as it is.
std::u16string ToUnits(const std::wstring& text)
{
    std::u16string units;
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        // For example, U+1F600 becomes 0xD83D 0xDE00; a value above 0x10FFFF keeps only its low 16
        // bits.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code & 0xFFFF));
        }
    }
    return units;
}

std::wstring FromUnits(const std::u16string& units)
{
    std::wstring text;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        // A high surrogate followed by a low one joins into one code point, so 0xD83D 0xDE00 gives
        // U+1F600; any other unit is copied alone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            uint32_t code = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            text.push_back(static_cast<wchar_t>(code));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return text;
}

std::wstring BytesToHex(const std::string& bytes)
{
    std::wstring hex;
    for (unsigned char byte : bytes) {
        // The high nibble comes first, so the byte 0x3A becomes "3a".
        hex.push_back(HexDigits[byte >> 4]);
        hex.push_back(HexDigits[byte & 0xF]);
    }
    return hex;
}

// nullopt for an odd length or a character that is no hex digit.
std::optional<std::string> HexToBytes(const std::wstring& hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]);
        int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string DefaultDataPath()
{
    return NativePath(GetAppDataFolder() + L"kavrelL\\klp.dat");
}

std::string DefaultKeyPath()
{
    return GetConfigFolder() + "klp.key";
}

// Makes sure a new file starts with mode 0600: the rename of the text-file
// writer keeps the permissions of the file it replaces.
void PrepareOwnerOnlyFile(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        CreateFolders(path.substr(0, slash));
    // The mode given with O_CREAT applies only to a new file, while fchmod also resets an existing
    // one; an open failure is ignored and the save goes on.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

}  // namespace

std::wstring LowerCaseAccount(const std::wstring& account)
{
    // Find lowercases both sides with this, so accounts match regardless of letter case.
    return QString::fromStdWString(account).toLower().toStdWString();
}

CSavePwd::CSavePwd() : CSavePwd(DefaultDataPath(), DefaultKeyPath()) {}

CSavePwd::CSavePwd(const std::string& dataPath, const std::string& keyPath)
    : m_DataPath(dataPath), m_KeyPath(keyPath)
{
    // The file is read once, here; later changes reach the disk only through Save.
    Load();
}

std::wstring CSavePwd::TextToHex(const std::wstring& text)
{
    std::wstring hex;
    for (char16_t unit : ToUnits(text)) {
        // For example, the unit 0x4E2D becomes "2d4e" and 'A' becomes "4100".
        unsigned low = unit & 0xFF;
        unsigned high = unit >> 8;
        hex.push_back(HexDigits[low >> 4]);
        hex.push_back(HexDigits[low & 0xF]);
        hex.push_back(HexDigits[high >> 4]);
        hex.push_back(HexDigits[high & 0xF]);
    }
    return hex;
}

std::wstring CSavePwd::HexToText(const std::wstring& hex)
{
    std::u16string units;
    int digits[4];
    int count = 0;
    // Characters that are not hex digits are skipped, and a final group of fewer than four digits
    // is dropped.
    for (wchar_t c : hex) {
        int value = HexValue(c);
        if (value < 0)
            continue;
        digits[count++] = value;
        if (count == 4) {
            // Digits 2 and 3 form the high byte and digits 0 and 1 the low byte, so "2d4e" gives
            // 0x4E2D.
            units.push_back(static_cast<char16_t>((digits[2] * 16 + digits[3]) * 256 + digits[0] * 16 + digits[1]));
            count = 0;
        }
    }
    return FromUnits(units);
}

void CSavePwd::Load()
{
    m_Nodes.clear();
    // The whole file is decoded first, then split at line breaks, with empty records removed.
    std::wstring plain = HexToText(ReadTextFile(Utf8ToWide(m_DataPath), kTextDetect));
    std::vector<std::wstring> lines;
    SplitStringW(plain, L"\n", lines);
    RemoveEmptyStringsW(lines);
    CPasswordSeal seal(m_KeyPath);
    for (const std::wstring& line : lines) {
        // Account and password end at the first and second comma; the area
        // is the rest of the record, commas and all (an area caption may hold
        // them; a sealed password never does).
        CSPNode node;
        std::wstring password;
        // For example, "Bob,pw,Area,1" gives account "Bob", password "pw" and area "Area,1"; a
        // line without a comma is all account.
        const size_t accountEnd = line.find(L',');
        node.m_Account = line.substr(0, accountEnd);
        if (accountEnd != std::wstring::npos) {
            const size_t passwordEnd = line.find(L',', accountEnd + 1);
            password = line.substr(accountEnd + 1, passwordEnd == std::wstring::npos
                                                       ? std::wstring::npos
                                                       : passwordEnd - accountEnd - 1);
            if (passwordEnd != std::wstring::npos)
                node.m_Area = line.substr(passwordEnd + 1);
        }
        std::wstring prefix = SEALED_PREFIX;
        // When the hex is bad or the seal does not open, the password becomes empty, but the
        // record is still kept.
        if (password.compare(0, prefix.size(), prefix) == 0) {
            std::optional<std::string> sealed = HexToBytes(password.substr(prefix.size()));
            std::optional<std::string> opened;
            if (sealed)
                opened = seal.Open(*sealed, WideToUtf8(node.m_Account));
            node.m_Password = opened ? Utf8ToWide(*opened) : std::wstring();
        } else {
            node.m_Password = password;
        }
        m_Nodes.push_back(std::move(node));
    }
}

bool CSavePwd::Save()
{
    CPasswordSeal seal(m_KeyPath);
    std::wstring plain;
    for (size_t i = 0; i < m_Nodes.size(); ++i) {
        const CSPNode& node = m_Nodes[i];
        std::wstring field;
        if (!node.m_Password.empty()) {
            // A password that cannot be sealed is not remembered: it never
            // goes to the file in the clear.
            std::optional<std::string> sealed = seal.Seal(WideToUtf8(node.m_Password), WideToUtf8(node.m_Account));
            if (sealed)
                field = SEALED_PREFIX + BytesToHex(*sealed);
        }
        if (i > 0)
            plain += L"\n";
        // Records are joined without a trailing line break, and an empty password leaves two
        // adjacent commas.
        plain += node.m_Account + L"," + field + L"," + node.m_Area;
    }
    PrepareOwnerOnlyFile(m_DataPath);
    // The writer's result is returned, and the mode is tightened only after a successful write.
    bool written = WriteTextFile(TextToHex(plain), Utf8ToWide(m_DataPath), kTextUtf16LE, true);
    // A file an older client wrote keeps its mode through the rename.
    if (written)
        ::chmod(m_DataPath.c_str(), 0600);
    return written;
}

int CSavePwd::Find(const std::wstring& account) const
{
    // The first case-insensitive match wins; -1 means no match.
    std::wstring wanted = LowerCaseAccount(account);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (LowerCaseAccount(m_Nodes[i].m_Account) == wanted)
            return static_cast<int>(i);
    return -1;
}

void CSavePwd::Add(const std::wstring& account, const std::wstring& password, const std::wstring& area)
{
    int index = Find(account);
    if (index >= 0)
        m_Nodes.erase(m_Nodes.begin() + index);
    // For example, with [a, b, c], Add(b) gives [b, a, c].
    m_Nodes.insert(m_Nodes.begin(), CSPNode{account, password, area});
}

bool CSavePwd::Remove(const std::wstring& account)
{
    int index = Find(account);
    if (index < 0)
        return false;
    m_Nodes.erase(m_Nodes.begin() + index);
    return true;
}

std::wstring CSavePwd::GetAccount(int index) const
{
    // The unsigned cast turns a negative index into a large value, so it also returns an empty
    // string.
    if (static_cast<unsigned>(index) >= m_Nodes.size())
        return {};
    return m_Nodes[static_cast<size_t>(index)].m_Account;
}

std::wstring CSavePwd::GetPassword(const std::wstring& account) const
{
    int index = Find(account);
    // An unknown account gives an empty string, the same as a stored empty password.
    return index < 0 ? std::wstring() : m_Nodes[static_cast<size_t>(index)].m_Password;
}

std::wstring CSavePwd::GetAreaName(const std::wstring& account) const
{
    int index = Find(account);
    return index < 0 ? std::wstring() : m_Nodes[static_cast<size_t>(index)].m_Area;
}
