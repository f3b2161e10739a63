// The installer thread: its loop over the inputs, each input's steps with the suite store and
// the download client, the store's and the download's callbacks, and the return to the browser.
#include "port/ota/OtaInstThread.h"

#include "port/ams/AmsList.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/MidletList.h"
#include "port/ota/InstallStatus.h"

#include "platform/device/Power.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/User.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/LocaleMgr.h"
#include "utils/OutputStreams.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cstring>
#include <exception>

namespace {

// Installs Java application suites on a worker thread, one input after another, and posts the
// outcome to the main window. The window side sets the first input and starts the thread; Run then
// takes each input through ProcessInput, deletes its temporary files and fetches the next from the
// queue. The steps share one process-wide state, so the store's callbacks leave their outcome in
// installStatus and installedSuite, and the calling step reads it once the store returns. Both
// threads touch the queue and the stop event, so these are used under the state's lock.
constexpr UINT kStrFileExplorer = 1033;
constexpr UINT kStrBrowser = 1034;
constexpr UINT kStrReturnQuestion = 1215;
constexpr UINT kStrJarDownloading = 1290;
constexpr UINT kStrJadChecking = 1291;
constexpr UINT kStrInstalling = 1292;
constexpr UINT kStrDownloading = 1293;
constexpr UINT kStrRunQuestion = 1301;
constexpr UINT kStrInstallFailed = 1306;
constexpr UINT kStrCheckFailed = 1307;
constexpr UINT kStrLowMemory = 1318;
constexpr UINT kStrDownloadError = 1319;
constexpr UINT kStrInternetStatus = 1711;

// Room the install needs beyond the archive itself.
constexpr uint64_t kInstallReserveBytes = 0x201000;
// Sent with the archive request only; the descriptor request passes an empty header string. The
// closing CR LF ends the header line.
constexpr char16_t kAcceptHeader[] = u"Accept: application/java, application/java-archive,*/*\r\n";
constexpr DWORD kDownloadChunk = 1024;
// A descriptor is text of a few kilobytes; anything far larger is no descriptor.
constexpr uint64_t kDescriptorLimitBytes = 1024 * 1024;
// A report or download time-out when "NetworkTimeout" is not set.
constexpr DWORD kDefaultTimeoutSeconds = 30;

// Returns the shared state to its initial values between tests. The check result is zeroed in
// place, so the state keeps owning the same InstallInfo block.
void ResetState()
{
    OtaInstallerState& s = OtaInstaller();
    {
        std::lock_guard lock(s.lock);
        s.queue.clear();
        // Closed under the lock because SetStopEvent may signal the handle from another thread;
        // clearing it in the same hold keeps that thread from using a closed handle.
        if (s.stopEvent)
            CloseHandle(s.stopEvent);
        s.stopEvent = nullptr;
    }
    if (s.waitEvent)
        CloseHandle(s.waitEvent);
    s.waitEvent = nullptr;
    s.currentInput.clear();
    s.input = OtaResolvedInput();
    std::memset(s.checkResult.get(), 0, sizeof(InstallInfo));
    s.installStatus = 0;
    s.installText = false;
    s.installedSuite = s.oldSuite = -1;
    s.update = false;
    s.resolveError = 0;
    s.fetchDescriptor = false;
    s.downloadPhase = false;
    s.tempFile.clear();
}

std::u16string Wide(const char* utf8) { return Utf8ToWString(utf8, -1); }

void Show(const std::u16string& text, int keys) { MidletList_SetTextStr(text, keys); }

// Blocks the installer thread until the user answers, so anything that must not wait for the user,
// such as a report to the server, has to be done before this call.
int Ask(const std::u16string& text, int keys)
{
    MidletList_SetTextStr(text, keys);
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"Ask: %s\n", text.c_str());
    return MidletList_WaitForAnswer();
}

// Called from each progress callback rather than once per install: resetting the idle timer only
// starts the count again, so a long download or install has to repeat it.
void KeepAwake()
{
    SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE);
    SystemIdleTimerReset();
}

// The free bytes of the device's root, in 64 bits; 0 when unknown.
uint64_t FreeBytes()
{
    // The first output counts the bytes available to the caller, which can be fewer than the
    // volume's free total. A failed query gives 0, and ProcessInput then refuses the install as
    // short of memory.
    ULARGE_INTEGER freeToCaller {};
    if (!GetDiskFreeSpaceExW(u"\\", &freeToCaller, nullptr, nullptr))
        return 0;
    return freeToCaller.QuadPart;
}

// MIDlet-Jar-Size as the store checked it (it refuses negative sizes before this); 0 when it
// does not parse.
uint64_t JarSize(const char* text)
{
    uint64_t value = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Tested before the multiplication so that value * 10 + 9 cannot wrap. A number too large
        // becomes UINT64_MAX, which ProcessInput turns down before it adds the reserve.
        if (value > (UINT64_MAX - 9) / 10)
            return UINT64_MAX;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    return value;
}

// Lets the downloader write straight into a byte array, for the descriptor as well as the archive.
// It holds only a reference, so the array must outlive the stream.
class ArchiveStream : public IOutputStream {
public:
    explicit ArchiveStream(ByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    int Write(const void* buffer, int n) override
    {
        m_bytes.Append(buffer, n);
        return n;
    }

private:
    ByteArray& m_bytes;
};

} // namespace

MIVREL_TEST_RESET(Host, ResetState);

OtaInstallerState& OtaInstaller() { return platform::win::Module<OtaInstallerState>(); }

// The buffer borrows the array's storage and does not own it. The array must stay alive and
// unchanged while the store uses the buffer, so make the buffer after the last byte has been
// appended.
OtaBuffer OtaBufferOf(const ByteArray& bytes)
{
    OtaBuffer buffer {};
    buffer.kind = kInstallSourceMemory;
    buffer.data = bytes.GetData();
    buffer.size = bytes.GetSize() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.GetSize();
    return buffer;
}

// The comparison is exact, including case. A length of 0 means the class name could not be read,
// and the name is then not looked at.
int ClassifyReturnWindow(int length, const char16_t* name)
{
    if (length == 0 || !name)
        return kReturnNone;
    const std::u16string n(name);
    if (n == u"IExplore" || n == u"IEMobile" || n == u"Opera_MainWndClass" || n == u"OperaNetwork")
        return kReturnBrowser;
    if (n == u"FEXPLORE" || n == u"FILEEXPLORERAPP")
        return kReturnFileExplorer;
    return kReturnNone;
}

// The store's callbacks treat 2 and 8 alike as a cancel; the downloader gets the same value
// through IsCancelled.
int OtaQueryUserCancel()
{
    switch (MidletList_QueryUserAction()) {
    case IDCANCEL:
    case IDNO:
        return 2;
    case 8:
        return 8;
    default:
        return 0;
    }
}

int OtaDownloadPercent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 0;
    // Reaching or passing the total gives 100, so a server that sends more than it announced
    // cannot push the bar past its end. For example, 512 of 2048 bytes gives 51200 / 2048 = 25.
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    return static_cast<int>(percent);
}

// ---- the thread object and its entry points

cOtaInstThread::cOtaInstThread()
    : CJavaThread("cOtaInstThread", 8192, false)
    , m_downloader(*this, *this)
{
    OtaInstallerState& s = OtaInstaller();
    // The state outlives the thread object, so an event left from an earlier run is used again
    // instead of being leaked. It is auto-reset and starts unsignalled; Reset closes it and clears
    // the handle, so the next thread makes a new one.
    if (!s.waitEvent)
        s.waitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s.installedSuite = -1;
    s.downloadPhase = false;
}

cOtaInstThread::~cOtaInstThread() = default;

// Clears what the previous input left, then resolves the new one on the caller's thread: the
// window's for the first input, the installer's for queued ones. A failure is not returned but
// kept in resolveError, so that ProcessInput can show it from the installer thread. The return
// value is always 1.
int cOtaInstThread::SetInput(const std::u16string& input)
{
    OtaInstallerState& s = OtaInstaller();
    s.installedSuite = s.oldSuite = -1;
    s.update = false;
    s.downloadPhase = false;
    s.input = OtaResolvedInput();
    s.currentInput = input;
    s.tempFile.clear();
    // A descriptor named by its address is fetched on the installer's thread first.
    s.fetchDescriptor = IsNetworkUrl(input);
    s.resolveError = s.fetchDescriptor ? 0 : ResolveInput();
    return 1;
}

void cOtaInstThread::QueueInput(const std::u16string& input)
{
    OtaInstallerState& s = OtaInstaller();
    std::lock_guard lock(s.lock);
    s.queue.push_back(input);
}

// Clears the per-input state after the thread has ended. The queue and the stop event are left as
// they are.
void cOtaInstThread::Reset()
{
    OtaInstallerState& s = OtaInstaller();
    s.input = OtaResolvedInput();
    s.currentInput.clear();
    s.resolveError = 0;
    s.fetchDescriptor = false;
    s.installStatus = 0;
    s.downloadPhase = false;
    s.installedSuite = s.oldSuite = -1;
    if (s.waitEvent)
        CloseHandle(s.waitEvent);
    s.waitEvent = nullptr;
    s.tempFile.clear();
}

// Does nothing when no stop event exists, which is the case when nobody is waiting for a stop.
void cOtaInstThread::SetStopEvent()
{
    OtaInstallerState& s = OtaInstaller();
    std::lock_guard lock(s.lock);
    if (s.stopEvent)
        SetEvent(s.stopEvent);
}

DWORD cOtaInstThread::TimeoutMs() const
{
    DWORD seconds = GetSettingDword(u"NetworkTimeout");
    if (seconds == 0)
        seconds = kDefaultTimeoutSeconds;
    // Saturates instead of wrapping: 30 seconds gives 30000, while anything above 4294967 seconds
    // gives 0xFFFFFFFF, where a plain product would wrap to a short time-out.
    return seconds > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : seconds * 1000;
}

int cOtaInstThread::ResolveInput()
{
    return OtaResolveInput(OtaInstaller().currentInput, OtaInstaller().input);
}

int cOtaInstThread::CleanupInputFiles()
{
    OtaCleanupInputFiles(OtaInstaller().input);
    return 1;
}

// The browser's part for an address given to the manager: the descriptor downloaded into the
// manager's temporary directory, its address left as the base for a relative archive address.
int cOtaInstThread::FetchDescriptor()
{
    OtaInstallerState& s = OtaInstaller();
    const std::u16string& url = s.currentInput;
    // The file name is the last path segment without query or fragment: an address ending in
    // "/games/my game.jad?id=7" gives "my game.jad", and the loop below makes it "my_game.jad".
    // The extension survives, which matters because the input is later accepted by its .jad or
    // .jar ending.
    std::u16string name = url.substr(0, url.find_first_of(u"?#"));
    name = name.substr(name.rfind(u'/') + 1);
    for (char16_t& c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'.' || c == u'-' || c == u'_'))
            c = u'_';
    // An address ending in a slash leaves no name and gives "download"; a bare ".jad" becomes
    // "download.jad".
    if (name.empty() || name[0] == u'.')
        name = u"download" + name;
    std::u16string dir = SoftwareReg::GetString(u"Mivrel_Dir");
    while (!dir.empty() && dir.back() == u'\\')
        dir.pop_back();
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the directories usually exist already; a real failure shows when the file is
    // created.
    CreateDirectoryW((dir + u"\\java").c_str(), nullptr);
    dir += u"\\java\\temp";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::u16string path = dir + u"\\" + name;
    Show(LocaleMgr_LoadStr(kStrDownloading), kSoftKeyCancel);
    ByteArray bytes;
    ArchiveStream stream(bytes);
    const DWORD error = m_downloader.Download(
        url, u"", stream, kDownloadChunk, TimeoutMs(), kDescriptorLimitBytes);
    if (error != 0) {
        TraceA(kTraceError, "cOtaInstThread::FetchDescriptor", __LINE__, 1, 0,
            "the descriptor did not download: %d (HTTP %d)", static_cast<int>(error),
            static_cast<int>(m_downloader.StatusCode()));
        // The return value becomes resolveError, which ProcessInput loads as a string id. A
        // failure must therefore be the nonzero id of a message, and 0 means the input is
        // resolved.
        return kStrDownloadError;
    }
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A short write counts as a failure too, since a truncated descriptor could still parse and
    // describe the wrong suite.
    const bool saved = file != INVALID_HANDLE_VALUE
        && WriteFile(file, bytes.GetData(), static_cast<DWORD>(bytes.GetSize()), &written, nullptr)
        && written == static_cast<DWORD>(bytes.GetSize());
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Recorded before the check of the write, so that Run also deletes a partly written file.
    s.tempFile = path;
    if (!saved)
        return kStrDownloadError;
    // Must come before currentInput is changed: url is a reference to currentInput, so afterwards
    // the local path would be stored as the base. It must also come before ResolveInput, which
    // needs the base for a relative archive address.
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"RelativeURL", url, 1);
    s.currentInput = path;
    return ResolveInput();
}

// ---- the loop

void cOtaInstThread::Run()
{
    OtaInstallerState& s = OtaInstaller();
    s.installedSuite = -1;
    bool runNow = false;
    int resultBits = 0;
    int leave = 0;
    try {
        for (;;) {
            // A target given by the window is kept. Otherwise the windows are searched again for
            // each input, because AskReturnToBrowser clears the target after use.
            if (m_returnTarget != kReturnGivenByWindow)
                m_returnTarget = DetectReturnTarget();
            qzms_pcs_loadDomain(0, 2);
            // The bits gather over all inputs, so one successful install is enough for the final
            // message to report a change, even if a later input fails.
            resultBits |= ProcessInput(runNow);
            if (!s.tempFile.empty())
                DeleteFileW(s.tempFile.c_str());
            // Goes by the paths and flags in the state's input, so it has to run before the two
            // resets below.
            CleanupInputFiles();
            s.input.archive.Reset();
            s.input.descriptor.Reset();
            bool queueEmpty;
            {
                std::lock_guard lock(s.lock);
                queueEmpty = s.queue.empty();
            }
            if (!runNow && queueEmpty)
                leave = AskReturnToBrowser();
            std::u16string next;
            {
                // An input queued while the question was up still runs.
                std::lock_guard lock(s.lock);
                // The emptiness test and the removal share one hold of the lock, so front is never
                // called on an empty queue. A choice to run the suite ends the loop even when
                // inputs are waiting.
                if (runNow || s.queue.empty())
                    break;
                next = s.queue.front();
                s.queue.pop_front();
            }
            SetInput(next);
        }
    } catch (const std::exception& e) {
        TraceA(kTraceError, "cOtaInstThread::run", __LINE__, 1, 0, "%s", e.what());
    }
    cQzmsList::Update();
    qzms_pcs_unloadDomain();
    // AMS_LIST_EXIT first: once AMS_INST_COMPLETE is handled the window lets this object go.
    if (leave == 1)
        Ams_SendMessage(AMS_LIST_EXIT, 0, 0);
    PostInstallResult(runNow, resultBits);
}

// Takes one input from resolving to the run question. It returns 1 only when the suite is
// installed and 0 for an error or a cancel; the user has been told of errors by then. runNow is
// set only by a Yes to the last question.
int cOtaInstThread::ProcessInput(bool& runNow)
{
    OtaInstallerState& s = OtaInstaller();
    runNow = false;
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"InputFile = %s\n", s.currentInput.c_str());
    if (s.fetchDescriptor) {
        // Cleared before the fetch so that the address is downloaded once; from here on the input
        // is the local copy.
        s.fetchDescriptor = false;
        s.resolveError = FetchDescriptor();
    }
    if (s.resolveError != 0) {
        Ask(LocaleMgr_LoadStr(static_cast<uint32_t>(s.resolveError)), kSoftKeyOk);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_nFindJadJarError failed!!\n");
        return 0;
    }
    OtaBuffer descriptor {};
    if (!OtaCheckJAD(descriptor)) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "OtaCheckJAD failed!!\n");
        return 0;
    }
    const InstallInfo& info = *s.checkResult;
    const uint64_t jarSize = JarSize(info.jarSize);
    const uint64_t freeBytes = FreeBytes();
    // The first test keeps the sum from wrapping. A 500000-byte archive needs 500000 + 2101248 =
    // 2601248 free bytes.
    if (jarSize > UINT64_MAX - kInstallReserveBytes || jarSize + kInstallReserveBytes > freeBytes) {
        Ask(LocaleMgr_LoadStr(kStrLowMemory), kSoftKeyOk);
        return 0;
    }
    int32_t keepRms = 0, domain = 0;
    bool handled = false;
    if (!ConfirmToInstall(info, domain, handled, keepRms)) {
        // When handled is set, the refusal ends here without a report; otherwise it is reported to
        // the server as the user's cancel.
        if (handled)
            return 0;
        SendInstallNotify(TimeoutMs(), QZMS_OTA_CANCELLED, s.input.installNotify);
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "ConfirmToInstall: User cancel!!\n");
        return 0;
    }
    bool downloaded = false;
    if (!s.input.archive.local) {
        downloaded = true;
        if (!ProcessOta()) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "DownloadJarFromNet failed!!\n");
            return 0;
        }
    }
    Ams_PostMessage(AMS_DL_COMPLETE, 0, 0);
    // Taken only now because the download appends to this array; a buffer made earlier would carry
    // the old size and perhaps an old address.
    const OtaBuffer archive = OtaBufferOf(s.input.archive.bytes);
    if (!StartInstall(descriptor, archive, downloaded, keepRms, domain)) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "StartInstall failed!!\n");
        return 0;
    }
    const std::u16string name = Wide(info.name);
    if (GetSettingDword(u"AppCategory") != 0) {
        Show(u"", kSoftKeyOk);
        MidletList_SetProgressPos(0);
        SuiteRecord record {};
        if (qzms_getSuiteInfo(s.installedSuite, &record) == 0) {
            const int32_t chosen
                = Ams_ChooseCategoryDialog(Ams_GetMainWindow(), record.category, name.c_str());
            if (chosen != record.category) {
                // The store is locked only for the change and its flush, after the dialog has
                // closed, so it is not held while the user decides.
                QzmsStoreLock lock;
                qzms_setSuiteCategory(s.installedSuite, chosen);
                qzms_idx_flush(1);
            }
        }
    }
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrRunQuestion, name.c_str());
    runNow = Ask(text, kSoftKeyYes | kSoftKeyNo) == IDYES;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_sInstalled_suiteID=%d\n", s.installedSuite);
    return 1;
}

// Fills checkResult, on which the size check, the confirmation and the download limit rely, so it
// must succeed before those steps. The descriptor buffer points into the state's bytes and is used
// again by StartInstall.
int cOtaInstThread::OtaCheckJAD(OtaBuffer& descriptor)
{
    OtaInstallerState& s = OtaInstaller();
    std::string address;
    WStringToAcpString(s.input.descriptor.location, address);
    // The store is given the location with forward slashes: "\Temp\a.jad" becomes "/Temp/a.jad".
    for (char& c : address)
        if (c == '\\')
            c = '/';
    descriptor = OtaBufferOf(s.input.descriptor.bytes);
    std::memset(s.checkResult.get(), 0, sizeof(InstallInfo));
    // Preset because the outcome comes back through the callback, not through the call's return
    // value; a status left from an earlier input would otherwise be read as this one's.
    s.installStatus = QZMS_OTA_SUCCESS;
    qzms_ota_requestCheckJad(&descriptor, address.c_str(), s.checkResult.get(), CheckJadCallback);
    const int32_t status = s.installStatus;
    if (status != QZMS_OTA_SUCCESS) {
        SendInstallNotify(TimeoutMs(), status, s.input.installNotify);
        ShowInstallError(status, kStrCheckFailed);
        return 0;
    }
    return 1;
}

int cOtaInstThread::StartInstall(const OtaBuffer& descriptor, const OtaBuffer& archive,
    bool downloaded, int32_t keepRms, int32_t domain)
{
    OtaInstallerState& s = OtaInstaller();
    const DWORD timeout = TimeoutMs();
    s.installStatus = QZMS_OTA_SUCCESS;
    qzms_ota_requestInstall(0, &descriptor, nullptr, &archive, keepRms, InstallCallback,
        DeleteNotifyCallback, domain, this);
    const int32_t status = s.installStatus;
    if (downloaded)
        SendInstallNotify(timeout, 0, s.input.installNotify);
    if (status != QZMS_OTA_SUCCESS) {
        ShowInstallError(status, kStrInstallFailed);
        return 0;
    }
    return 1;
}

// Downloads the archive into the state's input and returns 1 when it is complete. On failure it
// has already recorded the status, sent or queued the report and shown the message, so the caller
// only has to stop.
int cOtaInstThread::ProcessOta()
{
    OtaInstallerState& s = OtaInstaller();
    const DWORD timeout = TimeoutMs();
    Show(LocaleMgr_LoadStr(kStrDownloading), kSoftKeyCancel);
    OtaInputFile& archive = s.input.archive;
    ArchiveStream stream(archive.bytes);
    // The report goes out, or into the queue, before ShowInstallError, which waits for the user's
    // answer and would hold it back.
    auto fail = [&](int32_t status, bool report) {
        if (report)
            SendInstallNotify(timeout, status, s.input.installNotify);
        else if (!s.input.installNotify.empty())
            NotifyRecorder::Instance().AddNotify(
                s.input.installNotify, GetInstallStatusText(status));
        s.installStatus = status;
        ShowInstallError(status, kStrInstallFailed);
    };
    if (!archive.locationSet || archive.location.empty()) {
        fail(QZMS_OTA_INVALID_JAR, true);
        return 0;
    }
    // The descriptor's size bounds the body: a longer archive is refused before it is all in.
    const uint64_t limit = JarSize(s.checkResult->jarSize);
    const DWORD error = m_downloader.Download(
        archive.location, kAcceptHeader, stream, kDownloadChunk, timeout, limit);
    const DWORD httpStatus = m_downloader.StatusCode();
    int result = 0;
    if (error == 0) {
        result = 1;
    } else if (error == kNetDlHttpError && httpStatus == 404) {
        fail(QZMS_OTA_INVALID_JAR, true);
    } else {
        if (error == kNetDlCancelled)
            fail(QZMS_OTA_CANCELLED, true);
        else if (error == kNetDlTooLarge)
            fail(QZMS_OTA_JAR_SIZE, true);
        else
            fail(903, false); // queued only: sent with the next report
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "[cotaInstThread::ProcessOta] dwStatusCode=%d dwErr=%d \n",
            static_cast<int>(httpStatus), static_cast<int>(error));
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "baos.GetSize()=%d\n", archive.bytes.GetSize());
    return result;
}

void cOtaInstThread::ShowInstallError(int32_t status, UINT messageId)
{
    const std::optional<std::u16string> label = GetInstallStatusLabel(status);
    // A status without a label is passed over silently, with no message and no wait.
    if (!label)
        return;
    std::u16string message = LocaleMgr_LoadStr(messageId);
    // Some messages have a place for the label and others do not; only the former are formatted,
    // the rest are shown as loaded.
    if (message.find(u"%s") != std::u16string::npos) {
        std::u16string text;
        LocaleMgr_FormatStr(text, messageId, label->c_str());
        message = text;
    }
    Ask(message, kSoftKeyOk);
}

// ---- the store's callbacks

int32_t cOtaInstThread::CheckJadCallback(int32_t kind, int32_t step, void*)
{
    OtaInstallerState& s = OtaInstaller();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "total=%d, step=%d", kind, step);
    const int cancel = OtaQueryUserCancel();
    if (cancel == 2 || cancel == 8) {
        s.installStatus = QZMS_OTA_CANCELLED;
        return 0;
    }
    if (kind == -1) {
        // A cancel recorded by an earlier call stays, so the final report cannot replace it with
        // another status.
        if (s.installStatus != QZMS_OTA_CANCELLED)
            s.installStatus = step;
        return 0;
    }
    MidletList_SetProgress(step, kind);
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrJadChecking, static_cast<int>(step), static_cast<int>(kind));
    Show(text, kSoftKeyCancel);
    return 1;
}

int32_t cOtaInstThread::InstallCallback(
    int32_t kind, int32_t step, int32_t suiteId, InstallContext*)
{
    OtaInstallerState& s = OtaInstaller();
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "total=%d, step=%d", kind, step);
    KeepAwake();
    const int cancel = OtaQueryUserCancel();
    if (cancel == 2 || cancel == 8) {
        s.installStatus = QZMS_OTA_CANCELLED;
        s.installText = false;
        return 0;
    }
    if (kind == -1) {
        s.installText = false;
        if (s.installStatus != QZMS_OTA_CANCELLED)
            s.installStatus = step;
        return 0;
    }
    // An id of -1 means none is known in this call, so an id given earlier is kept. ProcessInput
    // needs it for the category, and PostInstallResult to find the suite in the list.
    if (suiteId != -1)
        s.installedSuite = suiteId;
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrInstalling, static_cast<int>(step), static_cast<int>(kind));
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s\n", text.c_str());
    Show(text, kSoftKeyCancel);
    s.installText = true;
    MidletList_SetProgress(step, kind);
    return 1;
}

// ---- the download's callbacks

void cOtaInstThread::Progress(uint32_t done, uint32_t total)
{
    OtaInstaller().downloadPhase = true;
    KeepAwake();
    const int percent = OtaDownloadPercent(done, total);
    MidletList_SetProgressPos(percent);
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrJarDownloading, percent);
    Show(text, kSoftKeyCancel);
}

void cOtaInstThread::Status(DWORD internetStatus)
{
    std::string name = InternetStatusName(internetStatus);
    constexpr const char kPrefix[] = "INTERNET_STATUS_";
    // Shortens the name for the trace: "INTERNET_STATUS_RESOLVING_NAME" becomes "RESOLVING_NAME".
    // The size of the prefix includes its terminating null, hence the minus one.
    if (name.rfind(kPrefix, 0) == 0)
        name = name.substr(sizeof kPrefix - 1);
    const std::u16string wide = Wide(name.c_str());
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrInternetStatus, wide.c_str());
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s%s",
        OtaInstaller().downloadPhase ? u"Downloading Phase: " : u"Establishing connection Phase: ",
        text.c_str());
}

// ---- the return to the browser and the result

int cOtaInstThread::DetectReturnTarget()
{
    // The walk follows the Z order from the top, so when both a browser and the file explorer are
    // open, the one nearer the front is chosen.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char16_t name[40] = {};
        const int length = GetClassNameW(w, name, 40);
        const int target = ClassifyReturnWindow(length, name);
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"WndHdl=%x iRet=%d String= \"%s\" \n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(w)), length, name);
        if (target != kReturnNone)
            return target;
    }
    return kReturnNone;
}

int cOtaInstThread::AskReturnQuestion()
{
    std::u16string text;
    LocaleMgr_FormatStr(text, kStrReturnQuestion,
        LocaleMgr_LoadStr(m_returnTarget == kReturnBrowser ? kStrBrowser : kStrFileExplorer));
    return Ask(text, kSoftKeyYes | kSoftKeyNo);
}

// Returns 1 when the user wants to go back and no VM is active, which makes Run ask the list to
// exit. The wish itself is kept in m_stay for PostInstallResult, even when an active VM makes the
// result 0.
int cOtaInstThread::AskReturnToBrowser()
{
    m_stay = true;
    int result = 0;
    if (m_returnTarget == kReturnBrowser || m_returnTarget == kReturnFileExplorer) {
        if (AskReturnQuestion() == IDYES) {
            m_stay = false;
            result = Ams_IsVmActive() ? 0 : 1;
        } else {
            m_stay = true;
        }
    }
    // Cleared so that the next input looks for its own target; this also drops a target given by
    // the window.
    m_returnTarget = kReturnNone;
    return result;
}

// For a suite to be run, the list position goes in the high word and 0xFFFF in the low word:
// position 3 gives 0x3FFFF. Otherwise wParam is 5 to stay or 0x203 to return, and 0x100 is added
// if something was installed, giving 0x105 or 0x303.
void cOtaInstThread::PostInstallResult(bool runNow, int resultBits)
{
    if (runNow) {
        const int32_t position = cQzmsList::FindIndexBySuiteId(OtaInstaller().installedSuite);
        const LPARAM lParam
            = static_cast<LPARAM>((static_cast<uint32_t>(position) & 0xFFFF) << 16 | 0xFFFF);
        Ams_PostMessage(AMS_INST_COMPLETE, 0x102, lParam);
        return;
    }
    WPARAM wParam = m_stay ? 5 : 0x203;
    if (resultBits)
        wParam |= 0x100;
    Ams_PostMessage(AMS_INST_COMPLETE, wParam, 0);
}

// ---- the main window's side

namespace {

// Owns the thread object for the main window. The object must stay alive until the thread has
// ended, which Join establishes.
class OtaInstallerLink : public AmsInstaller {
public:
    void Start(const std::u16string& input, int returnTarget) override
    {
        m_thread = std::make_unique<cOtaInstThread>();
        // The input and the return target are set before the thread starts, so Run finds both in
        // place and no lock is needed for them.
        m_thread->SetInput(input);
        if (returnTarget != 0)
            m_thread->SetReturnTarget(returnTarget);
        m_thread->start(CJavaThread::kStartResumed);
    }
    void QueueInput(const std::u16string& input) override { cOtaInstThread::QueueInput(input); }
    void SetStopEvent() override { cOtaInstThread::SetStopEvent(); }
    bool Join(DWORD timeoutMs) override
    {
        if (!m_thread || !m_thread->GetHandle())
            return true;
        // On a time-out the state is left alone, because the thread still works with it; Reset may
        // run only after the thread has ended. A false result means the caller has to join again.
        if (WaitForSingleObject(m_thread->GetHandle(), timeoutMs) != WAIT_OBJECT_0)
            return false;
        cOtaInstThread::Reset();
        return true;
    }

private:
    std::unique_ptr<cOtaInstThread> m_thread;
};

} // namespace

std::unique_ptr<AmsInstaller> Ota_MakeInstaller() { return std::make_unique<OtaInstallerLink>(); }
