// One Mivrel_VM per device: the named mutex "Mivrel_VM", and the hand-over of a second start's
// command line to the first instance's window through the registry and VM_COMMAND_LINE. Used by
// the program's entry on its main thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "platform/win/Winsock.h"

#include <string>

// How often a waiting second instance looks for the first one's window.
constexpr DWORD kHandOverPollMs = 1000;

// The first instance owns the mutex "Mivrel_VM" on its main thread for the life of the process.
class SingleInstance {
public:
    explicit SingleInstance(const char16_t* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Null when this process is the first instance: it made the mutex, or took it over from a
    // first instance that died. Otherwise the first instance's window, looked for every
    // `pollMs` for as long as a live process owns the mutex. Null too when the wait itself
    // failed (GaveUp; the caller ends).
    HWND FindRunningWindow(DWORD pollMs = kHandOverPollMs);

    bool IsFirst() const { return m_creationError != ERROR_ALREADY_EXISTS || m_tookOver; }
    bool GaveUp() const { return m_gaveUp; }
    // Set when this process became the first instance after the one that owned the name died.
    bool TookOver() const { return m_tookOver; }
    DWORD CreationError() const { return m_creationError; }
    const std::u16string& Name() const { return m_name; }

private:
    HANDLE m_mutex = nullptr;
    DWORD m_creationError = 0;
    bool m_gaveUp = false;
    bool m_tookOver = false;
    std::u16string m_name;
};

// 1 when the line was handed to a running first instance (the caller ends with 0), 0 when this
// process is the first instance. -1 when the wait for the first instance failed: the caller
// ends too. Second starts that hand over at once take turns, each until the first instance has
// taken its line.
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
