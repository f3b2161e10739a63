// The host's client of the daemon, as the push port uses it: one proxy per process, connected to
// the daemon's local port (the daemon is started when it does not run). Failures of the link
// are thrown as HresultException.
#pragma once

#include <cstdint>

class MivrelDaemonProxy {
public:
    // The process's proxy, made (and the daemon started) on first use or after the daemon died.
    static MivrelDaemonProxy* GetInstance();
    // The index of a received SMS waiting for that destination port, or -1 when none waits.
    int32_t FindMsgByPort(int32_t port);
};
