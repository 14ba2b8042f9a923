#pragma once
// The registration program's start-up values: the registration server (the
// settings "RegisterHost" and "RegisterPort", else 127.0.0.1 and 3300) and
// what the command line changes of them.
//
// Command line: [server address [port [caller window]]], each its own
// argument. The address is taken as it is (also empty, also a host name);
// the port only when it is a decimal number above 0 and at most 65535; the
// caller window only when it is a non-zero decimal 64-bit number (the
// starter's process id in its high half, its window handle in the low
// half). A number that is not a number counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr const char* DEFAULT_REGISTER_HOST = "127.0.0.1";
constexpr uint16_t DEFAULT_REGISTER_PORT = 3300;

struct RegisterStartup {
    std::string serverAddress = DEFAULT_REGISTER_HOST;  // UTF-8
    uint16_t serverPort = DEFAULT_REGISTER_PORT;
    uint64_t callerWindow = 0;  // 0: none
};

// The defaults from the settings: a missing host keeps 127.0.0.1, a missing
// or unusable port keeps 3300.
RegisterStartup ReadRegisterDefaults();
// Applies the command line's parameters (without the program name).
void ApplyRegisterCommandLine(const std::vector<std::wstring>& parameters, RegisterStartup& startup);

// The port in text: a decimal number 1..65535 (an optional leading "-" or
// "+" is read, so "-1" is a number, just not a port).
std::optional<uint16_t> ParsePort(const std::string& text);
// A strict decimal 64-bit number; nothing for other text.
std::optional<int64_t> ParseDecimal64(const std::string& text);
