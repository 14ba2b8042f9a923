/*
 * Works out the registration program's start-up values: defaults from the settings first, then
 * overrides from the command line, both through the same strict decimal parser.
 */
#include "register/RegisterCommandLine.h"

#include <charconv>

#include "util/settings.h"
#include "util/textconv.h"

// One leading '+' is skipped because from_chars rejects it, while a '-' is left to from_chars.
// Empty text, trailing characters and overflow all give nothing, so "12a" and "+" are rejected.
std::optional<int64_t> ParseDecimal64(const std::string& text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    int64_t value = 0;
    const auto parsed = std::from_chars(begin, end, value);
    if (begin == end || parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<uint16_t> ParsePort(const std::string& text)
{
    const std::optional<int64_t> value = ParseDecimal64(text);
    if (!value || *value <= 0 || *value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

RegisterStartup ReadRegisterDefaults()
{
    RegisterStartup startup;
    if (std::optional<std::string> host = ReadSetting("RegisterHost"); host && !host->empty())
        startup.serverAddress = *host;
    // A port setting that is present but unusable falls back to 3300.
    if (std::optional<std::string> port = ReadSetting("RegisterPort"))
        startup.serverPort = ParsePort(*port).value_or(DEFAULT_REGISTER_PORT);
    return startup;
}

void ApplyRegisterCommandLine(const std::vector<std::wstring>& parameters, RegisterStartup& startup)
{
    if (parameters.size() >= 1)
        startup.serverAddress = WideToUtf8(parameters[0]);
    if (parameters.size() >= 2) {
        if (std::optional<uint16_t> port = ParsePort(WideToUtf8(parameters[1])))
            startup.serverPort = *port;
    }
    if (parameters.size() >= 3) {
        if (std::optional<int64_t> window = ParseDecimal64(WideToUtf8(parameters[2])); window && *window != 0)
            startup.callerWindow = static_cast<uint64_t>(*window);
    }
}
