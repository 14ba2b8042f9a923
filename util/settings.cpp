/*
 * Reads and writes single keys by loading the whole file on each call, changing the object in
 * memory and rewriting it; nothing is cached between calls.
 */
#include "util/settings.h"

#include "util/files.h"
#include "util/paths.h"

#include <json/json.h>
#include <memory>
#include <sstream>

namespace {

std::string SettingsPath()
{
    return GetConfigFolder() + "settings.json";
}

// The settings object of the file: an empty object when there is no file,
// nullopt when the file exists but is not a JSON object.
std::optional<Json::Value> LoadSettings()
{
    const std::string path = SettingsPath();
    if (!FileExists(path))
        return Json::Value(Json::objectValue);
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    Json::CharReaderBuilder builder;
    // Strict mode refuses comments, duplicate keys and text after the value, so such a file counts
    // as not a JSON object.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(bytes->data(), bytes->data() + bytes->size(), &root, &errors) || !root.isObject())
        return std::nullopt;
    return root;
}

}  // namespace

std::optional<std::string> ReadSetting(const std::string& key)
{
    std::optional<Json::Value> settings = LoadSettings();
    if (!settings || !settings->isMember(key))
        return std::nullopt;
    const Json::Value& value = (*settings)[key];
    // Numbers and booleans come back as jsoncpp prints them, such as "true" or "3"; arrays,
    // objects and null give nullopt.
    if (value.isString() || value.isBool() || value.isNumeric())
        return value.asString();
    return std::nullopt;
}

bool WriteSetting(const std::string& key, const std::string& value)
{
    // Loading first means an unparsable file is never overwritten, and every other key survives
    // the rewrite.
    std::optional<Json::Value> settings = LoadSettings();
    if (!settings || !CreateFolders(GetConfigFolder()))
        return false;
    (*settings)[key] = value;
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    builder["indentation"] = "  ";
    return WriteFileReplacing(SettingsPath(), Json::writeString(builder, *settings) + "\n");
}
