// The kjava_core module of Mivrel_VM: the field packer that every request-queue and suite-store
// record is built with, descriptor-text and URL helpers, and the VM's host services (wake-up
// event, VM-wide lock, clocks, the periodic VM timer, the VM data sections, platform requests).
// The packer and the text functions are pure and any thread may call them.
#pragma once

#include "platform/win/Windows.h"

#include <cstdint>

// Field kinds: 0 boolean byte, 1 byte, 2 16-bit, 3 32-bit, 4 n raw bytes; little-endian.
constexpr int KJAVA_FIELD_BOOL = 0;
constexpr int KJAVA_FIELD_BYTE = 1;
constexpr int KJAVA_FIELD_SHORT = 2;
constexpr int KJAVA_FIELD_INT = 3;
constexpr int KJAVA_FIELD_BYTES = 4;

// Next position, -1 when the field would end past `length` (or for a negative position or n),
// -2 for an unknown kind. `n` counts for kind 4 only. Kinds 1 and 2 touch only the low 1 or 2
// bytes of the caller's 32-bit variable.
int kjava_core_getField(
    const uint8_t* buffer, int length, int position, int kind, void* destination, int n);
int kjava_core_putField(
    uint8_t* buffer, int length, int position, int kind, const void* source, int n);

// The first place of `key` outside '#' comments, anywhere in a line; null when none.
const char* kjava_core_findKey(const char* text, const char* key, int lengthBytes);
// The value of the attribute `key` ("Name: value" at the start of a line), NUL-terminated in
// `destination`, trailing blanks dropped when trim is 1. 0, or -1 when an argument is null or
// zero, the key is not found or the value does not fit.
int kjava_core_getAttribute(const char* text, int lengthBytes, const char* key, char* destination,
    int destinationBytes, int trim);
// Modified UTF-8 (U+0000 as C0 80, each UTF-16 unit on its own), NUL-terminated; `destination`,
// or null when an argument is null or zero.
char* kjava_core_utf16ToUtf8(
    const char16_t* source, int lengthChars, char* destination, int destinationBytes);

// Parts of 'scheme://host[:port][path]', pointing into the parsed text.
struct KJavaUrl {
    const char* scheme;
    int32_t schemeLength;
    const char* host;
    int32_t hostLength;
    int32_t port; // the scheme's default (80, 443) or 0 when none was given
    const char* path;
    int32_t pathLength;
    int32_t reserved[2];
};
// 0, or -1 for a text that is not such a URL.
int kjava_core_parseUrl(const char* text, int lengthBytes, KJavaUrl* url);
// RFC 4648 Base64 with '=' padding, no line breaks, no NUL; the number of characters written
// (4 for every started 3 bytes).
int kjava_core_base64Encode(const uint8_t* data, int lengthBytes, char* destination);

// Per run, from PortLayer_Start to PortLayer_Stop: the wake-up event and the lock's active flag.
void kjava_core_init();
void kjava_core_fini();
// VM thread: 0 when the wake-up event was signalled (it is then reset), -1 otherwise.
int QmEventWait(int timeoutMs);
// 0 signalled (or no event exists), -1 not signalled.
int kjava_core_waitVmEvent(int timeoutMs);
// Any thread; the VM thread skips signalling itself near its own idle wait.
void kjava_core_setVmEvent();
void kjava_core_clearVmEvent();
// The VM-wide lock; no-ops while no run is active.
void kjava_core_lock();
void kjava_core_unlock();
// Milliseconds since the process's first kjava_core_init; 0 and 0 before it.
void kjava_core_getTime(uint32_t* high, uint32_t* low);
// Milliseconds since 1970-01-01 UTC.
void kjava_core_getSystemTime(uint32_t* high, uint32_t* low);

// The VM's time-slice timer: the handler runs on the timer thread with (timer id, message).
using QmVmTimerHandler = void (*)(uint32_t timerId, uint32_t message);
// Stops the running timer; starts a periodic one when `handler` is not null. The stored period.
int QmSetVmTimerHandler(QmVmTimerHandler handler, int periodMs);
// The kill result, or 0 when no timer ran.
int QmStopVmTimer();
void CALLBACK VmTimerTrampoline(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// Where the VM's resettable data lies: the services layer copies `initialData` over the data
// section and clears the bss section before each start.
struct QMT_Section_Info {
    int32_t type; // 2
    uint8_t* dataStart;
    uint32_t dataSize;
    uint8_t* bssStart;
    uint32_t bssSize;
    const uint8_t* initialData; // the data section as it was before the first run
};
// The process's one description (count 1), built on first use.
const QMT_Section_Info* QmSectionGetInfoR2(int* count);
QMT_Section_Info BuildVmDataSectionInfo(int* count);

// Hands a MIDlet's platform request to the VM window; always 1.
int PostPlatformRequest(const char16_t* url, int lengthChars);

namespace host {
// Forgets the process-wide state (tick base, waiter position, timer) so a test starts afresh.
void ResetKjavaCoreForTests();
} // namespace host
