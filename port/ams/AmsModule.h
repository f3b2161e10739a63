// The manager window's process-wide state, shared by the window's files (AmsWindow.cpp, the
// handlers; AmsVmLink.cpp, the host link). Window thread only, except the launch-pending flag,
// which RunExeThread sets and clears too.
#pragma once

#include "platform/shell/AygShell.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "port/ams/AmsInstaller.h"
#include "utils/CJavaThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Starts the host process ("Mivrel_Dir" + "\Mivrel_VM.exe") and reports by posting only.
class RunExeThread : public CJavaThread {
public:
    RunExeThread()
        : CJavaThread("CJavaThread", 4096, false)
    {
    }
    void Set(std::u16string applicationPath, bool splash)
    {
        m_applicationPath = std::move(applicationPath);
        m_splash = splash;
    }
    void Run() override;
    void finalize() override { }

private:
    std::u16string m_applicationPath;
    std::u16string m_commandLine;
    bool m_splash = false;
};

struct AmsDeferredEntry {
    UINT trigger;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct AmsModule {
    HINSTANCE resourceInstance = nullptr;
    HWND mainWindow = nullptr;
    int state = 0;
    HWND childDialog = nullptr;
    int lastActivation = 0;
    std::u16string pendingInstallInput;
    int pendingReturnTarget = 0;
    SHACTIVATEINFO activation { sizeof(SHACTIVATEINFO), 0, 0, 0, 0, 0 };
    bool listMade = false;
    AmsInstallerFactory installerFactory = nullptr;
    std::unique_ptr<AmsInstaller> installer;
    // Installers whose thread did not end in time: kept, never deleted under a running thread.
    std::vector<std::unique_ptr<AmsInstaller>> lingering;

    HCURSOR replacedCursor = nullptr;
    bool waitCursorShown = false;
    HWND splash = nullptr;
    bool splashOnce = true;

    // The host link.
    HWND vmWindow = nullptr;
    int16_t runningSuite = -1;
    int16_t runningMidlet = -1;
    bool splashWanted = false;
    std::atomic<bool> launchPending { false };
    HANDLE launchedProcess = nullptr; // the last host process started, until it announces itself
    std::unique_ptr<RunExeThread> runExe;

    std::vector<AmsDeferredEntry> deferred;
};

AmsModule& Ams();

// Shared by the window's files.
void Ams_BringToForeground(HWND window);
void Ams_WaitCursor(bool on);
void Ams_DeferPost(UINT trigger, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Ams_JoinRunExeThread();
