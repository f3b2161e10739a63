// The SMS filter's client of the daemon: one link per process, connected to the address the
// daemon publishes in the setting "MivrelDaemon"; the daemon is started when it does not run,
// and the link is made again when the daemon has gone since it connected. Failures are thrown
// as IOException with the cause's code. The messaging system's thread uses it.
#pragma once

#include "utils/SocketConn.h"

#include <cstdint>

// True when the daemon runs: its started event "MivrelDaemonStartedEvent" already exists
// (asking creates the event and closes it again).
bool IsDaemonStarted();

class DaemonLink {
public:
    // The live link, made (and the daemon started, waiting up to 5000 ms for it) when needed.
    static DaemonLink* GetInstance();
    // Drops the link (the library's detach).
    static void Close();

    SocketConn& Connection() { return m_connection; }

private:
    DaemonLink();

    SocketConn m_connection;
};

// Asks the daemon whether it took an SMS of that Java time stamp for a Java port (connection
// type 2, sub-command 6, the time little-endian; the one byte of the answer).
bool SmsCheckMivrelOnlyMsgByTimeStamp(DaemonLink& link, std::int64_t javaTime);
