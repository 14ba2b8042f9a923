/*
 * Sets up one offscreen Qt application for the registration tests, with its config and data
 * folders pointed into a fresh temporary folder, and tears it down through a gtest global
 * environment before static destruction. PumpUntil drives the event loop under a 20-second guard.
 * CFakeRegisterSocket logs Connect and Close calls as text and keeps each sent package as the
 * bytes PackageBytes makes, so ReadSent can parse them back. CBoxRecorder installs a message-box
 * hook for its lifetime, and Utf16Le builds raw reply text.
 */
#include "register_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/core/win32.h"

namespace {

std::unique_ptr<QApplication> g_Application;
// QApplication keeps references to argc and argv for its whole life, so they are statics rather
// than locals.
int g_ArgumentCount = 1;
char g_ProgramName[] = "register_tests";
char* g_Arguments[] = {g_ProgramName, nullptr};

// The application goes before the statics do, while Qt can still tear down.
class CApplicationTeardown final : public ::testing::Environment {
public:
    void TearDown() override { g_Application.reset(); }
};

// Registering during static initialisation makes gtest call TearDown after the last test; gtest
// owns the environment object.
[[maybe_unused]] ::testing::Environment* const g_Teardown =
    ::testing::AddGlobalTestEnvironment(new CApplicationTeardown);

}  // namespace

void EnsureRegisterTestApplication()
{
    // Only the first call creates the application; later calls reuse it together with its settings
    // folder.
    if (g_Application)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "register-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why pattern is a mutable string.
    const std::string root = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    // A platform already chosen by the caller is kept, and it must be set before the QApplication
    // below is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_Application = std::make_unique<QApplication>(g_ArgumentCount, g_Arguments);
}

bool PumpUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleep(1) keeps the wait from spinning the CPU. done() is tested once more after the loop so
    // that a condition met on the last pass still counts.
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        ProcessMessages();
        Sleep(1);
    }
    return done();
}

void CFakeRegisterSocket::Connect(const std::string& host, uint16_t port)
{
    m_Host = host;
    m_Port = port;
    m_Connected = true;
    m_Calls.push_back("Connect " + host + ":" + std::to_string(port));
}

void CFakeRegisterSocket::Close(bool notify)
{
    m_Connected = false;
    m_Calls.push_back(std::string("Close ") + (notify ? "1" : "0"));
}

bool CFakeRegisterSocket::SendProtocol(const qnp::IProtocol& message)
{
    // Sending always succeeds; the serialised bytes are what ReadSent decodes later.
    m_Sent.push_back(PackageBytes(message));
    return true;
}

bool CFakeRegisterSocket::ReadSent(size_t index, qnp::IProtocol& message) const
{
    if (index >= m_Sent.size())
        return false;
    // Reads the 16-bit id first, mirroring PackageBytes, and fills message only when the ids
    // match.
    qnp::bistream in(m_Sent[index].data(), m_Sent[index].size());
    uint16_t id = 0;
    in >> id;
    if (id != message.id())
        return false;
    message.read(in);
    return true;
}

std::vector<uint8_t> PackageBytes(const qnp::IProtocol& message)
{
    // The 64 KiB scratch buffer is trimmed to the written length that tell() reports.
    std::vector<uint8_t> buffer(64 * 1024);
    qnp::bostream out(buffer.data(), buffer.size());
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

std::vector<uint8_t> RawPackage(uint16_t id, const std::vector<uint8_t>& body)
{
    // The id is written as its low byte and then its high byte, ahead of the body bytes copied
    // unchanged.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

CBoxRecorder::CBoxRecorder(int answer) : m_Answer(answer)
{
    // The hook captures this, so the recorder must stay in place while it is installed; the
    // destructor clears it with an empty function.
    SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
        m_Boxes.push_back(request);
        return m_Answer;
    });
}

CBoxRecorder::~CBoxRecorder()
{
    SetMessageBoxAutoAnswer({});
}

std::string Utf16Le(const std::wstring& text)
{
    const QString utf16 = QString::fromStdWString(text);
    // QString::size() counts UTF-16 units, so the byte length is twice that.
    return std::string(reinterpret_cast<const char*>(utf16.utf16()), static_cast<size_t>(utf16.size()) * 2);
}

// The server fixture's needs (net_test_support.h), met with this program's
// widget application.
void EnsureApplication()
{
    EnsureRegisterTestApplication();
}

std::string MakeTempFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("tessoran-register-" + stem + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    // Returns an empty string when mkdtemp fails.
    return made ? std::string(made) : std::string();
}
