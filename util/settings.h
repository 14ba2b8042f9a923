#pragma once
// The settings file: one JSON object of string values in
// $XDG_CONFIG_HOME (default ~/.config) + "/quenlo/settings.json". It stands
// in for the registry values of the programs and holds the deployment's
// settings (for example the CA file trusted for TLS). The file is read on
// every call.

#include <optional>
#include <string>

// The value of key; nullopt when the file, the key or a scalar value is
// missing. Numbers and booleans read as their text.
std::optional<std::string> ReadSetting(const std::string& key);
// Sets key to value and rewrites the file (temporary file and rename). False
// when the folder cannot be made, the write fails, or the existing file is
// not a JSON object (it is then left as it is).
bool WriteSetting(const std::string& key, const std::string& value);
