// The record of the host's request queues and the messages that carry it. The VM window thread,
// the VM command thread, the VM run thread and the control timers exchange only these.
#pragma once

#include "utils/ByteOrder.h"

#include <cstdint>

// Who sent a request. Only the reply waits look at the origin (they wait for 2).
constexpr uint32_t VMREQ_ORIGIN_CODE = 0; // zvo_postCode: a code only, data all zero
constexpr uint32_t VMREQ_ORIGIN_CALLER = 1; // suite store control calls, test-harness begin
constexpr uint32_t VMREQ_ORIGIN_COMMAND = 2; // command thread: a reply or a forwarded request
constexpr uint32_t VMREQ_ORIGIN_VM = 3; // a VM event, or a test-harness answer
constexpr uint32_t VMREQ_ORIGIN_HTTP = 4; // an HTTP event of the host's HTTP client

// What a request asks or reports; the data each carries is packed with kjava_core_putField.
constexpr uint32_t VMREQ_START = 1; // byte 0 = 0; suite id at 1, MIDlet index at 5, domain at 9
constexpr uint32_t VMREQ_PAUSE = 2; // 32-bit time-out in ms at 0 (0 = 2000)
constexpr uint32_t VMREQ_RESUME = 3;
constexpr uint32_t VMREQ_STOP = 4;
constexpr uint32_t VMREQ_VM_EVENT = 5; // byte 0 = the VM event
constexpr uint32_t VMREQ_ACK = 6;
constexpr uint32_t VMREQ_RELEASED = 7;
constexpr uint32_t VMREQ_VM_ENDED = 8;
constexpr uint32_t VMREQ_HTTP = 53; // first word: the HTTP client's request block or event
constexpr uint32_t VMREQ_TCK = 54; // first word: the test-harness step value

constexpr int kVmRequestDataBytes = 200;

struct VmRequest {
    uint32_t origin;
    uint32_t code;
    uint8_t data[kVmRequestDataBytes];
};
static_assert(sizeof(VmRequest) == 208);

// Queue message kinds.
constexpr uint32_t VMMSG_REQUEST = 0;
constexpr uint32_t VMMSG_TIMER = 2;

// A control timer's expiry: the id given to QZTimerStart and the arming it belongs to, so that
// an expiry of an earlier arming can be told apart from the current one.
struct VmTimerExpiry {
    uint16_t timerId;
    uint16_t reserved;
    uint32_t generation;
};

// Every message has room for a whole request, whatever its kind; it is allocated zeroed by
// zvo_allocMsg, owned by the queue while queued and freed by its consumer with zvo_freeMsg.
struct VmQueueMsg {
    uint32_t kind;
    union {
        VmRequest request;
        VmTimerExpiry timer;
    };
};
static_assert(sizeof(VmQueueMsg) == 212);

// The request's data words, little-endian at byte offsets as kjava_core_putField packs them.
inline uint32_t VmRequestWord(const VmRequest& request, int offset)
{
    return wire::Load<uint32_t>(request.data + offset, false);
}
inline void SetVmRequestWord(VmRequest& request, int offset, uint32_t value)
{
    wire::Store<uint32_t>(value, request.data + offset, false);
}
