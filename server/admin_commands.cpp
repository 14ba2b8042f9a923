/*
 * Runs the command-line administration commands and turns their outcome into an exit code.
 * RunAdminCommand sends CA and update-key commands off before any database is opened. The other
 * commands open accounts.sqlite in the data folder and add accounts, set passwords or values, or
 * ban and unban. Codes set here are 0 on success, 1 on a refusal or failure and 2 for an unknown
 * ban kind. Results go to output and reasons to errors.
 */
#include "server/admin_commands.h"

#include <istream>
#include <ostream>

#include "server/account_rules.h"
#include "server/account_store.h"
#include "server/address_ban.h"
#include "server/certificate_authority.h"
#include "server/server_options.h"
#include "server/update_signing.h"
#include "util/files.h"

namespace {

// The players' own password rule (IsValidRegisterPassword).
constexpr char PasswordRuleText[] = "the password must be 6 to 20 letters, digits, CJK characters or ASCII marks";

}  // namespace

// Every enumerator has its own text; the empty string after the switch is only reached by a value
// outside the enum.
const char* AccountChangeText(AccountChange change)
{
    switch (change) {
    case AccountChange::Done: return "done";
    case AccountChange::NoSuchAccount: return "no such account";
    case AccountChange::Exists: return "the account exists already";
    case AccountChange::BadName: return "the name must be 1 to 60 bytes without control characters";
    case AccountChange::BadPassword: return PasswordRuleText;
    case AccountChange::BadKey: return "unknown key";
    case AccountChange::BadValue: return "bad value for this key";
    case AccountChange::Failed: return "the database refused the change";
    }
    return "";
}

namespace {

// The password comes from the second argument when given, else from the first line of input; an
// empty line gives an empty password, which the caller's rule check refuses.
std::string PasswordArgument(const CommandLine& line, std::istream& input)
{
    if (line.arguments.size() > 1)
        return line.arguments[1];
    std::string password;
    std::getline(input, password);
    // Drops the carriage return a CRLF line leaves behind.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

// Both CA commands get the certificate files from EnsureServerCertificates and read the CA file
// whole; --print-ca writes it to output, and --write-ca replaces the file at arguments[0] with it.
int CaCommand(const CommandLine& line, std::ostream& output, std::ostream& errors)
{
    ServerCertificateFiles files;
    std::string error;
    if (!CreateFolders(line.options.dataFolder) ||
        !EnsureServerCertificates(line.options.dataFolder, line.options.address, files, error)) {
        // An empty error is reported as the folder step having failed.
        errors << "tessoran-server: " << (error.empty() ? "cannot make the data folder" : error) << "\n";
        return 1;
    }
    std::optional<std::string> pem = ReadWholeFile(files.caFile);
    if (!pem) {
        errors << "tessoran-server: cannot read " << files.caFile << "\n";
        return 1;
    }
    if (line.command == "--print-ca") {
        output << *pem;
        return 0;
    }
    if (!WriteFileReplacing(line.arguments[0], *pem)) {
        errors << "tessoran-server: cannot write " << line.arguments[0] << "\n";
        return 1;
    }
    return 0;
}

// --ban and --unban of value. An address ban is told in its one text
// (address_ban.h), so that the administrator sees what a form typed
// otherwise bans; one that names nothing is refused with the reason.
int BanCommand(CAccountStore& store, BanKind kind, const std::string& value, bool ban, std::ostream& output,
               std::ostream& errors)
{
    std::string refusal;
    std::optional<AddressPrefix> prefix;
    // The prefix is parsed here only to print the canonical text; SetBanned is given the raw value
    // and does its own reading.
    if (kind == BanKind::Address)
        prefix = ParseAddressBan(value, refusal);
    const BanChange change = store.SetBanned(kind, value, ban);
    if (change == BanChange::Done) {
        // Machine bans print nothing on success.
        if (prefix)
            output << (ban ? "banned " : "lifted the ban of ") << AddressPrefixText(*prefix) << "\n";
        return 0;
    }
    // A lift of what names nothing found no ban kept as that text either.
    std::string reason = AccountChangeText(AccountChange::Failed);
    if (change == BanChange::BadValue || (change == BanChange::NotBanned && !refusal.empty()))
        reason = refusal;
    else if (change == BanChange::NotBanned)
        reason = (prefix ? AddressPrefixText(*prefix) : value) + " is not banned";
    errors << "tessoran-server: " << reason << "\n";
    return 1;
}

}  // namespace

int RunAdminCommand(const CommandLine& line, std::istream& input, std::ostream& output, std::ostream& errors)
{
    // These commands run without opening the account store.
    if (line.command == "--print-ca" || line.command == "--write-ca")
        return CaCommand(line, output, errors);
    if (line.command == "--make-update-key" || line.command == "--sign-setup")
        return RunUpdateKeyCommand(line, output, errors);

    CAccountStore store;
    std::string error;
    if (!CreateFolders(line.options.dataFolder) || !store.Open(line.options.dataFolder + "/accounts.sqlite", error)) {
        errors << "tessoran-server: " << (error.empty() ? "cannot make the data folder" : error) << "\n";
        return 1;
    }
    const std::vector<std::string>& arguments = line.arguments;
    AccountChange change = AccountChange::Failed;
    // The password rule is checked before the store is touched, so an invalid password never
    // reaches it.
    if (line.command == "--add-account" || line.command == "--set-password") {
        // The rule the players' own registration and password change follow,
        // so that a password given here can be changed by its player.
        const std::string password = PasswordArgument(line, input);
        if (!IsValidRegisterPassword(password)) {
            errors << "tessoran-server: " << PasswordRuleText << "\n";
            return 1;
        }
        // Only AddAccount fills uid; it is printed only when the account was added.
        uint32_t uid = 0;
        change = line.command == "--add-account"
                     ? store.AddAccount(arguments[0], password, line.options.hashIterations, &uid)
                     : store.SetPassword(arguments[0], password, line.options.hashIterations);
        if (change == AccountChange::Done && line.command == "--add-account")
            output << "account " << arguments[0] << " has user id " << uid << "\n";
    } else if (line.command == "--set-account") {
        change = store.SetAccountValue(arguments[0], arguments[1], arguments[2]);
    } else if (line.command == "--ban" || line.command == "--unban") {
        // Exit code 2 marks a bad kind, apart from the 1 of a refused change.
        if (arguments[0] != "address" && arguments[0] != "machine") {
            errors << "tessoran-server: the kind is address or machine\n";
            return 2;
        }
        // Returns its own exit code, bypassing the AccountChange report below.
        return BanCommand(store, arguments[0] == "address" ? BanKind::Address : BanKind::Machine, arguments[1],
                          line.command == "--ban", output, errors);
    }
    // Every change other than Done is reported by its text with exit code 1.
    if (change != AccountChange::Done) {
        errors << "tessoran-server: " << AccountChangeText(change) << "\n";
        return 1;
    }
    return 0;
}
