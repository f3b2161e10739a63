// The wireless-messaging porting functions that the messaging natives call on the VM's run
// thread: the table of open SMS connections (handle -> local port, -1 for a client connection),
// receiving through the daemon link (open, close, fetch and copy of one pending message) and
// sending through the radio (QMWirelessMessaging_Ril.cpp). The arrival handler runs on the VM
// window's thread; the table and the pending message have one lock.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

constexpr int32_t QM_WMA_ERROR_NOT_PERMITTED = -1;
constexpr int32_t QM_WMA_ERROR_CONNECTION_CANT_CREATE = -2;
constexpr int32_t QM_WMA_ERROR_IO_ERROR = -4;
constexpr int32_t QM_WMA_ERROR_TOO_MANY_SEGMENTS = -5;
constexpr int32_t QM_WMA_ERROR_NO_DATA_RECEIVED = -6;

constexpr int32_t QM_WMA_MESSAGE_TEXT = 1;
constexpr int32_t QM_WMA_MESSAGE_BINARY = 2;

// The events AMWmaEventPost carries to the messaging event thread.
constexpr int32_t AM_WMA_EVENT_MESSAGE_SENT = 1;
constexpr int32_t AM_WMA_EVENT_MESSAGE_ARRIVED = 3;
constexpr int32_t AM_WMA_EVENT_IO_ERROR = 4;

// The message record of the natives, field by field.
struct QmtWmaMessage {
    int32_t type; // QM_WMA_MESSAGE_TEXT or QM_WMA_MESSAGE_BINARY
    char* address; // narrow "sms://..." text, not terminated
    int32_t addressLength; // buffer size in, address length out; destination length to send
    int32_t timeStampPresent;
    int32_t timeStampHigh; // with timeStampLow: Java milliseconds since 1970 UTC
    int32_t timeStampLow;
    int32_t payloadLength; // bytes
    uint8_t* payload;
    int32_t textLength; // UTF-16 units
    char16_t* text;
};

// 0 and the handle; -2 (bad or restricted server port), -4 (bad URL, port open, daemon).
int32_t QmWmaOpen(const char* url, int32_t urlLength, int32_t* handle);
// 0; -4 (unknown handle, daemon).
int32_t QmWmaClose(int32_t handle);
// 1 for a server connection, else 0.
int32_t QmWmaIsPermittedToReceive(int32_t handle);
// Takes the next message for the connection's port from the daemon and describes it: 0; -1
// (client connection), -4, -6 (nothing waits).
int32_t QmWmaGetReceivedMessageInfo(int32_t handle, QmtWmaMessage* info);
// Copies the fetched message into the caller's buffers and drops it: 0; -4, -6.
int32_t QmWmaReceiveMessage(int32_t handle, QmtWmaMessage* message);

// Segments the message needs with the connection's port; -4 for an unknown handle.
int32_t QmWmaNumberOfSegments(int32_t handle, const QmtWmaMessage* message);
// Segments for the URL's port; 0 when the scheme is not "sms"; -1 for a bad URL.
int32_t QmWmaNumberOfSegmentsByUrl(
    const char* url, int32_t urlLength, const QmtWmaMessage* message);
// Starts the sending thread: 0; -4 (unknown handle, bad URL), -1 (restricted port), -5 (over
// 10 segments). The outcome comes later as event 1 or 4 for the handle.
int32_t QmWmaSendMessage(int32_t handle, const QmtWmaMessage* message);

// The sixteen ports no MIDlet may use.
bool WmaRestrictedPortCheck(int32_t port);
bool WmaIsGsmDefaultAlphabet(char16_t c);
int32_t WmaNumberOfSegments(const QmtWmaMessage* message, int32_t port);

// The port layer's start and stop of one run.
void WMA_SMS_Module_Init();
void WMA_SMS_Module_Uninit();
// "MivrelDaemon/MsgNotify" on the VM window: wParam 0x2000000 + port posts event 3.
LRESULT OnMivrelDaemon_MsgArrivedNotify(UINT message, WPARAM wParam, LPARAM lParam);
// Where the events go: AMWmaEventPost, or (for tests outside a VM run) another poster; nullptr
// restores AMWmaEventPost.
using WmaEventPoster = int32_t (*)(int32_t kind, int32_t handle, int32_t value);
void WmaSetEventPoster(WmaEventPoster poster);
int32_t WmaPostEvent(int32_t kind, int32_t handle);
// The local port of a handle; false when the handle is not open.
bool WmaFindConnectionPort(int32_t handle, int32_t& port);
