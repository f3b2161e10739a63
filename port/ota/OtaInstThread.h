// The manager's installer thread: for each input (a descriptor or an archive, a path or an
// address) it resolves the pair, lets the suite store check the descriptor, checks the free
// space, asks the user, downloads the archive when it is not on the device, lets the store
// install it, reports the outcome to the server, and offers to run the suite. Its state is
// process-wide (the store's callbacks reach it without a pointer); the main window writes it
// only through SetInput, QueueInput, SetStopEvent and Reset, under the state's lock.
#pragma once

#include "port/ams/AmsInstaller.h"
#include "port/ota/NetDownloader.h"
#include "port/ota/OtaInput.h"
#include "qzc/src/qzms_ota.h"
#include "utils/CJavaThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// The store's description of bytes in memory (kind 2), the count clamped to 0x7FFFFFFF.
using OtaBuffer = InstallSource;
OtaBuffer OtaBufferOf(const ByteArray& bytes);

enum ReturnTarget : int {
    kReturnNone = 0,
    kReturnBrowser = 1,
    kReturnFileExplorer = 2,
    kReturnGivenByWindow = 3, // no detection, no return question
};

struct OtaInstallerState {
    // Guards the queue and the stop event, which the window thread touches while the
    // installer runs.
    std::mutex lock;
    std::deque<std::u16string> queue;
    HANDLE stopEvent = nullptr;

    std::u16string currentInput;
    OtaResolvedInput input; // the descriptor, the archive, the notify URL and the base URL
    std::unique_ptr<InstallInfo> checkResult = std::make_unique<InstallInfo>();
    std::atomic<int32_t> installStatus { 0 };
    bool installText = false;
    int32_t installedSuite = -1;
    int32_t oldSuite = -1;
    bool update = false;
    int resolveError = 0;
    bool fetchDescriptor = false; // the input is the descriptor's address
    std::atomic<bool> downloadPhase { false };
    HANDLE waitEvent = nullptr;
    std::u16string tempFile;
};
OtaInstallerState& OtaInstaller();

// 0 none, 1 a browser, 2 the file explorer, by a top-level window's class name.
int ClassifyReturnWindow(int length, const char16_t* name);
// The progress screen's last action as a cancel: 2 (Cancel or No), 8, else 0.
int OtaQueryUserCancel();

class cOtaInstThread : public CJavaThread,
                       public NetDownloader::IProgressReporter,
                       public NetDownloader::IUserCancel {
public:
    cOtaInstThread();
    ~cOtaInstThread() override;

    int SetInput(const std::u16string& input);
    static void QueueInput(const std::u16string& input);
    void SetReturnTarget(int target) { m_returnTarget = target; }
    static void Reset();
    // The host reported the stop the installer asked for.
    static void SetStopEvent();

    void Run() override;
    void finalize() override { }

    // The steps, public for the tests that drive one input.
    int ProcessInput(bool& runNow);
    int OtaCheckJAD(OtaBuffer& descriptor);
    int ConfirmToInstall(const InstallInfo& info, int32_t& domain, bool& handled, int32_t& keepRms);
    int ProcessOta();
    int StartInstall(const OtaBuffer& descriptor, const OtaBuffer& archive, bool downloaded,
        int32_t keepRms, int32_t domain);
    void ShowInstallError(int32_t status, UINT messageId);
    int DetectReturnTarget();
    int AskReturnToBrowser();
    int AskReturnQuestion();
    void PostInstallResult(bool runNow, int resultBits);
    int ResolveInput();
    int FetchDescriptor();
    int CleanupInputFiles();
    int ReturnTargetNow() const { return m_returnTarget; }
    bool Stays() const { return m_stay; }

    static int32_t CheckJadCallback(int32_t kind, int32_t step, void* data);
    static int32_t InstallCallback(int32_t kind, int32_t step, int32_t suiteId, InstallContext*);

    // The download's progress and cancel.
    void Progress(uint32_t done, uint32_t total) override;
    void Status(DWORD internetStatus) override;
    int IsCancelled() override { return OtaQueryUserCancel(); }

private:
    // Waits for the running MIDlet's stop; false on a time-out or a cancel.
    bool StopRunningMidlet();
    DWORD TimeoutMs() const;

    int m_returnTarget = kReturnNone;
    NetDownloader m_downloader;
    bool m_stay = true;
};

// The percentage of a download, in 64 bits; 0 when the total is unknown.
int OtaDownloadPercent(uint64_t done, uint64_t total);

// The factory the program hands the main window.
std::unique_ptr<AmsInstaller> Ota_MakeInstaller();
