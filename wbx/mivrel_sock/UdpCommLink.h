// What the datagram, host-name and comm-port parts of the network port reach of the services
// layer above them: AmNotifyUdpEvent, AmNotifyUdpReceiveEvent, AmNotifyHostNameEvent and
// AmCommNotifyEvent. The host registers it beside the NetLink (SetUdpCommLink); until then no
// event is taken. Any thread.
#pragma once

#include <cstdint>

struct UdpCommLink {
    int32_t (*notifyUdpEvent)(int32_t handle, int32_t kind, int32_t value);
    int32_t (*notifyUdpReceiveEvent)(
        int32_t handle, int32_t length, int32_t addressLength, int32_t port);
    int32_t (*notifyHostNameEvent)(int32_t result);
    int32_t (*commNotifyEvent)(int32_t handle, int32_t kind, int32_t value);
};

void SetUdpCommLink(const UdpCommLink& link);

// Each 1 when the event was taken, 0 when not (or no link).
int32_t NetNotifyUdpEvent(int32_t handle, int32_t kind, int32_t value);
int32_t NetNotifyUdpReceiveEvent(
    int32_t handle, int32_t length, int32_t addressLength, int32_t port);
int32_t NetNotifyHostNameEvent(int32_t result);
int32_t NetNotifyCommEvent(int32_t handle, int32_t kind, int32_t value);
