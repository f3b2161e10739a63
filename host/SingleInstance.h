// One Mivrel_VM per device: the named mutex "Mivrel_VM", and the hand-over of a second start's
// command line to the first instance's window through the registry and VM_COMMAND_LINE. Used by
// the program's entry on its main thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "platform/win/Winsock.h"

#include <string>

// How long a second instance waits for the first one's window before it gives up.
constexpr DWORD kHandOverWaitMs = 30000;
constexpr DWORD kHandOverPollMs = 1000;

class SingleInstance {
public:
    explicit SingleInstance(const char16_t* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Null when this process holds the name alone (it is the first instance, perhaps after
    // taking over from one that died). Otherwise the running first instance's window, looked
    // for once a second; null too when none appeared within `waitMs` (the caller ends).
    HWND FindRunningWindow(DWORD waitMs = kHandOverWaitMs, DWORD pollMs = kHandOverPollMs);

    bool IsFirst() const { return m_creationError != ERROR_ALREADY_EXISTS; }
    // Set when the wait gave up: the caller ends without being the first instance.
    bool GaveUp() const { return m_gaveUp; }
    // Set when this process became the first instance after one that held the name had gone.
    bool TookOver() const { return m_tookOver; }
    DWORD CreationError() const { return m_creationError; }

private:
    void Create();

    HANDLE m_mutex = nullptr;
    DWORD m_creationError = 0;
    bool m_gaveUp = false;
    bool m_tookOver = false;
    std::u16string m_name;
};

// 1 when the line was handed to a running first instance (the caller ends with 0), 0 when this
// process is the first instance. -1 when a first instance holds the name but never showed its
// window within the wait: the caller ends too.
int HandOverCommandLine(SingleInstance& instance, const std::u16string& commandLine);

// Writes the REG_SZ value under the settings key; throws HresultException (E_FAIL) on failure.
void SetSettingString(const std::u16string& valueName, const std::u16string& text);

// Winsock 2.2 for the life of the program; throws IOException when WSAStartup fails.
class Winsock2Obj {
public:
    Winsock2Obj();
    ~Winsock2Obj();
    Winsock2Obj(const Winsock2Obj&) = delete;
    Winsock2Obj& operator=(const Winsock2Obj&) = delete;

private:
    WSADATA m_data {};
};
