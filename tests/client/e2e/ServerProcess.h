#pragma once
// tessoran-server as its own process for the end-to-end tests: its data
// folder in the test's temporary home, every port chosen by the system (or
// given, to start it again where it was), cheap password hashes. Once it
// listens, its CA is what the client trusts ("TlsCaFile") and the data
// folder's game-area list names its ports, as a client's downloaded list
// would.

#include <QProcess>

#include <cstdint>
#include <string>
#include <vector>

struct ServerPorts {
    uint16_t lobby = 0;
    uint16_t update = 0;
    uint16_t game = 0;
};

class CServerProcess {
public:
    // home: the test's temporary home (XDG_DATA_HOME is home + "/data");
    // program: the server program to run (default tessoran-server).
    explicit CServerProcess(std::string home, std::string program = {});
    ~CServerProcess();
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    // Starts it with extra settings; ports as given (0: any free port).
    bool Start(const std::vector<std::string>& extra = {}, ServerPorts ports = {});
    // SIGTERM, and waits for the end.
    void Stop();
    // SIGKILL, as a crash ends it, and waits for the end.
    void Kill();
    // Whether it runs (it may have ended by itself, or been killed).
    bool Running() const { return m_Process.state() != QProcess::NotRunning; }
    bool AddAccount(const std::string& name, const std::string& password);
    // `--set-account name key value`, run as its own process beside the server.
    bool SetAccount(const std::string& name, const std::string& key, const std::string& value);
    const ServerPorts& Ports() const { return m_Ports; }
    // Its data folder (home + "/server"): the stores it opens.
    const std::string& DataFolder() const { return m_Data; }
    // The game-area list in the client's data folder: one area and the
    // guest server on the game port, the update server on the update port
    // (or on updatePort when one is given).
    void WriteGameAreas(uint16_t gamePort, uint16_t updatePort = 0) const;
    // A start-up login file (account, password, the area above) in the home
    // folder; its path.
    std::string WriteLoginFile(const std::string& account, const std::string& password) const;
    std::string Output() const { return m_Output.toStdString(); }
    // Output, after taking in what the running server printed since.
    std::string ReadOutput();

private:
    std::string m_Home;
    std::string m_Data;
    std::string m_Program;
    QProcess m_Process;
    QByteArray m_Output;
    ServerPorts m_Ports;
};
