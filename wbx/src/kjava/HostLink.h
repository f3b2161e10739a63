// What the porting functions, the services layer and the graphics port reach of the VM host program
// above them: its window's posting function, the running MIDlet's ids, the exception hand-over,
// the platform-request queue, the soft keys of its menu bar and the soft-key labels of the port.
// The host registers its functions once, before its window is made (SetHostLink); until then,
// and in programs without a VM window (the installer, the tests of the lower folders), each call
// answers as with no window: nothing is posted, the ids are -1. Any thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

struct HostLink {
    BOOL (*postToVmWindow)(UINT message, WPARAM wParam, LPARAM lParam);
    void (*getRunningMidletIds)(int* suiteListIndex, int* midletIndex);
    void (*postExceptionText)(const char16_t* line);
    void (*queuePlatformRequest)(const char16_t* url, int lengthChars);
    void (*showMenuBar)(int show);
    // A soft key's label, unless the labels are locked; kept for a menu bar made later.
    int (*setSoftKeyLabel)(int softKey, const char16_t* text);
    int32_t (*clearSoftKeyLabels)();
    // The VM window, and an entry of its message map (the daemon's registered message).
    HWND (*getVmWindow)();
    void (*addVmMessageHandler)(UINT message, LRESULT (*handler)(UINT, WPARAM, LPARAM));
};

void SetHostLink(const HostLink& link);

// FALSE while no host is linked.
BOOL HostPostToVmWindow(UINT message, WPARAM wParam, LPARAM lParam);
void HostGetRunningMidletIds(int* suiteListIndex, int* midletIndex);
void HostPostExceptionText(const char16_t* line);
// False while no host is linked: the request is dropped.
bool HostQueuePlatformRequest(const char16_t* url, int lengthChars);
void HostShowMenuBar(int show);
// 0 while no host is linked.
int HostSetSoftKeyLabel(int softKey, const char16_t* text);
// The labels the last MIDlet set are forgotten; nothing while no host is linked.
void HostClearSoftKeyLabels();
// Null while no host is linked.
HWND HostGetVmWindow();
// False while no host is linked: the handler is not installed.
bool HostAddVmMessageHandler(UINT message, LRESULT (*handler)(UINT, WPARAM, LPARAM));
