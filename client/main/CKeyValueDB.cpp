/*
 * Keeps the settings as one in-memory JSON object bound to a file path. Open sets the path and
 * loads the file. The getters go through Member, which creates absent keys as null, and convert
 * with defaults. Each setter writes the member and then saves the whole object at once.
 */
#include "client/main/CKeyValueDB.h"

#include <json/value.h>
#include <json/writer.h>

#include "qnp/json_helpers.h"
#include "util/textconv.h"
#include "util/textfile.h"

void CKeyValueDB::Open(const std::wstring& path)
{
    m_Path = path;
    Load();
}

void CKeyValueDB::Load()
{
    // Reset first, so a file that is unreadable, empty or not an object leaves an empty store
    // instead of the previous contents.
    m_Root = Json::Value();
    std::string text = WideToUtf8(ReadTextFile(m_Path, kTextDetect));
    Json::Value root;
    if (!text.empty() && qnp::ParseJson(text, root) && root.isObject())
        m_Root = std::move(root);
}

Json::Value& CKeyValueDB::Member(const std::string& key)
{
    // A null root, as after Load or Clear, becomes an object before the member is created.
    if (!m_Root.isObject())
        m_Root = Json::Value(Json::objectValue);
    return m_Root[key];
}

namespace {

// The member converted by jsoncpp's own rules; null, or a value the library
// refuses to convert, gives the default.
template <typename Result, typename Convert>
Result Converted(const Json::Value& value, Result defaultValue, Convert convert)
{
    // A null member, including one Member has just created, gives the default without calling the
    // converter.
    if (value.isNull())
        return defaultValue;
    try {
        return convert(value);
    } catch (const Json::Exception&) {
        return defaultValue;
    }
}

}  // namespace

bool CKeyValueDB::GetBool(const std::string& key, bool defaultValue)
{
    return Converted(Member(key), defaultValue, [](const Json::Value& value) { return value.asBool(); });
}

int64_t CKeyValueDB::GetInt64(const std::string& key, int64_t defaultValue)
{
    return Converted(Member(key), defaultValue,
                     [](const Json::Value& value) { return static_cast<int64_t>(value.asInt64()); });
}

void CKeyValueDB::SetBool(const std::string& key, bool value)
{
    Member(key) = value;
    Save();
}

void CKeyValueDB::SetInt64(const std::string& key, int64_t value)
{
    // Stored as a 64-bit integer, so values beyond 32 bits keep their full range.
    Member(key) = Json::Int64(value);
    Save();
}

bool CKeyValueDB::Save()
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    // Writes non-ASCII text as UTF-8 bytes instead of escape sequences.
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, m_Root);
    return WriteTextFile(Utf8ToWide(text), m_Path, kTextUtf8, true);
}

void CKeyValueDB::Clear()
{
    // A later Member call turns the null root back into an object.
    m_Root = Json::Value();
}
