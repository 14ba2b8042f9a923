#pragma once
// The speed test: after a login the server may send bursts of CTestSpeed
// frames; the client returns the last frame of a burst while bursts remain,
// and each return starts the next burst. The count of bursts left is the
// server's own: the remaining count in a returned frame is not trusted.
// Each burst's size and round-trip time go to the log.

class CMessageRouter;
class CServerSession;
struct CServerOptions;

void RegisterSpeedTest(CMessageRouter& router, const CServerOptions& options);
// Sends the first burst when the settings ask for a speed test.
void StartSpeedTest(CServerSession& session, const CServerOptions& options);
