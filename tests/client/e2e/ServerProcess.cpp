/*
 * Drives the server program as a child process for end-to-end tests. The account helpers run it
 * once per command against the same data folder. Start launches it on the requested ports and
 * waits until it writes the ports it actually bound; Stop or Kill end it. The running server's
 * output is merged into one channel and collected in m_Output. WriteGameAreas and WriteLoginFile
 * write client-side files that point at the started server, so WriteGameAreas relies on the ports
 * Start read.
 */
#include "ServerProcess.h"

#include "util/settings.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

const char* const ServerProgram = TESSORAN_BIN_DIR "/tessoran-server";

QStringList Arguments(const std::vector<std::string>& list)
{
    QStringList arguments;
    for (const std::string& argument : list)
        arguments << QString::fromStdString(argument);
    return arguments;
}

}  // namespace

CServerProcess::CServerProcess(std::string home, std::string program)
    : m_Home(std::move(home)), m_Data(m_Home + "/server"), m_Program(program.empty() ? ServerProgram : program)
{
    m_Process.setProcessChannelMode(QProcess::MergedChannels);
}

CServerProcess::~CServerProcess()
{
    Stop();
}

std::string CServerProcess::ReadOutput()
{
    m_Output += m_Process.readAll();
    return m_Output.toStdString();
}

bool CServerProcess::AddAccount(const std::string& name, const std::string& password)
{
    // Runs the program to completion and succeeds only when it exits with 0.
    return QProcess::execute(QString::fromStdString(m_Program),
                             Arguments({"--data", m_Data, "--hash-iterations", "1000", "--add-account", name,
                                        password})) == 0;
}

bool CServerProcess::SetAccount(const std::string& name, const std::string& key, const std::string& value)
{
    return QProcess::execute(QString::fromStdString(m_Program),
                             Arguments({"--data", m_Data, "--set-account", name, key, value})) == 0;
}

bool CServerProcess::Start(const std::vector<std::string>& extra, ServerPorts ports)
{
    const std::string portsFile = m_Data + "/ports";
    std::filesystem::create_directories(m_Data);
    // Removing any old ports file first means the wait below only sees the file this launch
    // writes.
    std::filesystem::remove(portsFile);
    std::vector<std::string> arguments = {"--data", m_Data, "--hash-iterations", "1000", "--hash-threads", "1",
                                          "--port", std::to_string(ports.lobby), "--game-port",
                                          std::to_string(ports.game), "--update-port", std::to_string(ports.update),
                                          "--update-folder", m_Data, "--ports-file", portsFile};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_Process.start(QString::fromStdString(m_Program), Arguments(arguments));
    if (!m_Process.waitForStarted(30000))
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    // Checks for the ports file in 20 ms steps, collecting output meanwhile; gives up if the
    // server exits or 60 seconds pass.
    while (!std::filesystem::exists(portsFile)) {
        if (m_Process.state() != QProcess::Running || elapsed.elapsed() > 60000)
            return false;
        m_Process.waitForReadyRead(20);
        m_Output += m_Process.readAll();
    }
    // The file holds the lobby, update and game ports in that order. A game port of 0 counts as
    // failure; otherwise the server writes its CA file and the client setting TlsCaFile is pointed
    // at it.
    std::ifstream in(portsFile);
    in >> m_Ports.lobby >> m_Ports.update >> m_Ports.game;
    const std::string caFile = m_Data + "/trusted-ca.pem";
    return m_Ports.game != 0 &&
           QProcess::execute(QString::fromStdString(m_Program),
                             Arguments({"--data", m_Data, "--write-ca", caFile})) == 0 &&
           WriteSetting("TlsCaFile", caFile);
}

void CServerProcess::Stop()
{
    // Stop sends SIGTERM so the server can shut down by itself, where Kill forces it; both wait up
    // to 30 seconds and keep the remaining output.
    if (m_Process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_Process.processId()), SIGTERM);
    m_Process.waitForFinished(30000);
    m_Output += m_Process.readAll();
}

void CServerProcess::Kill()
{
    if (m_Process.state() == QProcess::NotRunning)
        return;
    m_Process.kill();
    m_Process.waitForFinished(30000);
    m_Output += m_Process.readAll();
}

void CServerProcess::WriteGameAreas(uint16_t gamePort, uint16_t updatePort) const
{
    const std::string folder = m_Home + "/data/quenlo/kavrelL";
    std::filesystem::create_directories(folder);
    const std::string game = std::to_string(gamePort);
    // An update port of 0 falls back to the one Start read; the area uses the given game port,
    // which need not be the server's own.
    std::ofstream out(folder + "/gameareas.json", std::ios::trunc);
    out << R"({"anonymous_host":"127.0.0.1","anonymous_port":)" << game
        << R"(,"update_host":"127.0.0.1","update_port":)" << (updatePort != 0 ? updatePort : m_Ports.update)
        << R"(,"lobby_host":"127.0.0.1","lobby_port":)" << m_Ports.lobby
        << R"(,"areas":[{"caption":"测试区","host":"127.0.0.1","port":)" << game
        << R"(,"bgtext":"欢迎来到测试区"}]})";
}

std::string CServerProcess::WriteLoginFile(const std::string& account, const std::string& password) const
{
    const std::string path = m_Home + "/" + account + ".json";
    std::ofstream(path, std::ios::trunc) << R"({"username":")" << account << R"(","password":")" << password
                                         << R"(","gamearea":"测试区"})";
    return path;
}
