// The installer's confirmation: the name to show, the descriptor's signature and the protection
// domain it gives, the stop of a running MIDlet, the refusal of an update that lowers the
// installed suite's trust, the install or update question and the question on the old record
// stores.
#include "port/ota/OtaInstThread.h"

#include "port/ams/AmsWindow.h"
#include "port/ams/MidletList.h"
#include "port/ota/InstallStatus.h"

#include "host/FocusAndPower.h"
#include "platform/ui/Dialogs.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "qzc/src/SuiteSignature.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <cstring>
#include <exception>

namespace {

constexpr UINT kStrNewSuiteQuestion = 1295;
constexpr UINT kStrUpdateQuestion = 1302;
// The sign of `info.versionOrder` picks one of these three; its text becomes the first argument of
// the update question.
constexpr UINT kStrNewer = 1303;
constexpr UINT kStrOlder = 1304;
constexpr UINT kStrSame = 1305;
constexpr UINT kStrInstallFailed = 1306;
constexpr UINT kStrDescriptionLine = 1320;
constexpr UINT kStrDataSizeLine = 1321;
constexpr UINT kStrUntrusted = 1322;
constexpr UINT kStrTrustedDomain = 1323;
constexpr UINT kStrLowerTrust = 1324;
constexpr UINT kStrCertificateExpired = 1326;
constexpr UINT kStrCertificateFailed = 1327;
constexpr UINT kStrStopRunning = 1328;
constexpr UINT kStrKeepRms = 1721;

// Either bit in the flags of a failed signature check selects the expired text instead of the
// general failure text.
constexpr uint32_t kCertTrustIsNotTimeValid = 0x1;
constexpr uint32_t kCertTrustCtlIsNotTimeValid = 0x20000;
// Counted in bytes of the ANSI code page, not in UTF-16 units.
constexpr size_t kDisplayNameBytes = 540;
// The wait slice for the running MIDlet's stop, in which a cancel is seen.
constexpr DWORD kStopSliceMs = 200;

std::u16string Wide(const char* utf8) { return Utf8ToWString(utf8, -1); }

// The field may fill its array without a terminating zero, so strnlen bounds the length by `size`.
std::u16string FieldText(const char* field, size_t size)
{
    return Utf8ToWString(field, static_cast<int>(strnlen(field, size)));
}

// Blocks the calling thread until the window has an answer; callers compare the result with IDYES.
int Ask(const std::u16string& text, int keys)
{
    MidletList_SetTextStr(text, keys);
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"Ask: %s\n", text.c_str());
    return MidletList_WaitForAnswer();
}

// The stored suite's name, with its alias when it has one; the descriptor's name for a new
// suite; empty when the settings cannot be read.
std::u16string DisplayName(const InstallInfo& info)
{
    // A negative id means that no suite of this name and vendor is stored.
    const int32_t id = qzms_findSuite(info.name, info.vendor);
    SuiteRecord record {};
    if (id < 0 || qzms_idx_getSuite(id, &record) != 0)
        return Wide(info.name);
    std::u16string name;
    // Covers substr(1) too, which throws on an empty key path. After an exception the name goes on
    // empty, and the install is not stopped for it.
    try {
        const std::u16string stored = FieldText(record.name, sizeof record.name);
        std::u16string alias;
        if (PerAppSettingHelper::IsUsable(record)
            && RegUtil::GetString(
                HKEY_CURRENT_USER, PerAppSettingHelper::KeyPath(record).substr(1), u"Alias", alias)
            && !alias.empty())
            name = stored + u" (rename to: " + alias + u")";
        else
            name = stored;
    } catch (const std::exception& e) {
        TraceA(kTraceError, "cOtaInstThread::ConfirmToInstall", __LINE__, 1, 0,
            "cOtaInstThread_ProcessOta: %s", e.what());
        name.clear();
    }
    // The narrow copy serves to measure the name. One of up to 540 bytes is returned untouched in
    // UTF-16; only a longer one is cut and converted back.
    std::string narrow;
    WStringToAcpString(name, narrow);
    if (narrow.size() > kDisplayNameBytes)
        name = AcpStringToWString(narrow.substr(0, kDisplayNameBytes));
    return name;
}

} // namespace

// Publishes an event in the shared installer state, asks for the stop, then waits for the event.
// True only when the event was signalled; a refused request, a time-out and a user cancel all give
// false.
bool cOtaInstThread::StopRunningMidlet()
{
    OtaInstallerState& s = OtaInstaller();
    // The event exists before the stop is asked, so the window's answer cannot come too soon.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        std::lock_guard lock(s.lock);
        s.stopEvent = event;
    }
    bool stopped = false;
    if (Ams_StopRunningMidlet()) {
        const DWORD timeout = TimeoutMs();
        // The limit is tested after each wait, so at least one slice passes even with a time-out
        // of 0. With 1000 ms the waits start at 0, 200, up to 1000: six slices, about 1200 ms.
        for (DWORD waited = 0;; waited += kStopSliceMs) {
            if (WaitForSingleObject(event, kStopSliceMs) == WAIT_OBJECT_0) {
                stopped = true;
                break;
            }
            if (waited >= timeout || OtaQueryUserCancel() != 0)
                break;
        }
    }
    {
        // The pointer is cleared under the lock before the handle is closed, so whoever takes the
        // lock later finds null and not a closed handle.
        std::lock_guard lock(s.lock);
        s.stopEvent = nullptr;
    }
    CloseHandle(event);
    if (!stopped)
        TraceA(kTraceError, "cOtaInstThread::ConfirmToInstall", __LINE__, 1, 0,
            "the running MIDlet did not stop");
    return stopped;
}

// Returns 1 to go on with the install, else 0. `handled` becomes true only when a refusal was
// already reported and shown here; a plain No leaves it alone. `keepRms` keeps the caller's value
// unless the last question is asked.
int cOtaInstThread::ConfirmToInstall(
    const InstallInfo& info, int32_t& domain, bool& handled, int32_t& keepRms)
{
    OtaInstallerState& s = OtaInstaller();
    const std::u16string name = DisplayName(info);
    // Returns 0 so that a refusing branch can end with `return refuse(...)`, having sent the
    // notification, recorded the status and shown the error.
    auto refuse = [&](int32_t status) {
        SendInstallNotify(TimeoutMs(), status, s.input.installNotify);
        s.installStatus = status;
        ShowInstallError(status, kStrInstallFailed);
        handled = true;
        return 0;
    };

    const ByteArray& jad = s.input.descriptor.bytes;
    int32_t found = 0, chain = -1;
    uint32_t flags = 0;
    // Result 1 refuses the install. Result 2 with a positive `found` gives the domain, and any
    // other outcome continues as untrusted.
    const int32_t signature = VerifyDescriptorSignature(
        reinterpret_cast<const char*>(jad.GetData()), jad.GetSize(), &found, &chain, &flags);
    if (signature == 1) {
        const bool expired
            = (flags & (kCertTrustIsNotTimeValid | kCertTrustCtlIsNotTimeValid)) != 0;
        std::u16string text;
        LocaleMgr_FormatStr(
            text, expired ? kStrCertificateExpired : kStrCertificateFailed, name.c_str());
        Ask(text, kSoftKeyOk);
        return refuse(QZMS_OTA_SIGNATURE);
    }
    // For example, result 2 with `found` 3 gives domain 3, while result 2 with `found` 0 gives
    // domain 0.
    domain = signature == 2 && found > 0 ? found : 0;
    const std::u16string domainName = GetDomainNameById(domain);

    // Comes after the signature check, so a descriptor refused there never costs the user a
    // running MIDlet. A No or a failed stop returns 0 without a status being sent from here.
    if (Ams_IsVmActive()) {
        SuiteRecord running {};
        Ams_GetRunningSuiteInfo(&running);
        const std::u16string runningName = FieldText(running.name, sizeof running.name);
        std::u16string text;
        LocaleMgr_FormatStr(text, kStrStopRunning, runningName.c_str());
        if (Ask(text, kSoftKeyYes | kSoftKeyNo) != IDYES)
            return 0;
        if (!StopRunningMidlet())
            return 0;
    }

    std::u16string main;
    SuiteRecord old {};
    if (info.installed) {
        s.update = true;
        // The store's own record: the manager's list may not know a suite installed by an
        // earlier input of the same run.
        s.oldSuite = qzms_findSuite(info.name, info.vendor);
        if (s.oldSuite < 0 || qzms_idx_getSuite(s.oldSuite, &old) != 0) {
            TraceA(kTraceError, "cOtaInstThread::ConfirmToInstall", __LINE__, 1, 0,
                "the installed suite %s cannot be read", info.name);
            return refuse(QZMS_OTA_OTHER);
        }
        // Domain ids are compared as ranks: a suite installed in domain 2 refuses an update that
        // got 0 or 1, and accepts 2 or more.
        if (domain < old.domainId) {
            Ask(LocaleMgr_LoadStr(kStrLowerTrust), kSoftKeyOk);
            return refuse(QZMS_OTA_PERMISSION);
        }
        const UINT order
            = info.versionOrder > 0 ? kStrNewer : (info.versionOrder < 0 ? kStrOlder : kStrSame);
        LocaleMgr_FormatStr(main, kStrUpdateQuestion, LocaleMgr_LoadStr(order),
            Wide(info.newVersion).c_str(), Wide(info.installedVersion).c_str(), name.c_str(),
            Wide(info.vendor).c_str(), Wide(info.jarSize).c_str());
    } else {
        LocaleMgr_FormatStr(main, kStrNewSuiteQuestion, name.c_str(), Wide(info.version).c_str(),
            Wide(info.vendor).c_str(), Wide(info.jarSize).c_str());
    }
    // A part the descriptor does not give stays empty and so drops out of the joined text below.
    std::u16string description, dataSize, trust;
    if (info.description[0])
        LocaleMgr_FormatStr(description, kStrDescriptionLine, Wide(info.description).c_str());
    if (info.dataSize[0])
        LocaleMgr_FormatStr(dataSize, kStrDataSizeLine, Wide(info.dataSize).c_str());
    if (domain == 0)
        trust = LocaleMgr_LoadStr(kStrUntrusted);
    else
        LocaleMgr_FormatStr(trust, kStrTrustedDomain, domainName.c_str());
    // One dialog carries everything, with the trust line first so that it is read before the
    // question.
    if (Ask(trust + main + description + dataSize, kSoftKeyYes | kSoftKeyNo) != IDYES)
        return 0;

    // Asked only after the update was accepted; `s.oldSuite` was checked to be valid in the branch
    // above.
    if (info.installed) {
        char path[256] = {};
        // A missing path is only traced: the install continues with `keepRms` as the caller set
        // it.
        if (qzms_util_getPath(s.oldSuite, 7, path) != 0) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
                "qzms_util_getPath fail!! oldSuiteID = %ld, fileType = %ld",
                static_cast<long>(s.oldSuite), 7L);
        } else {
            // A successful stat means the old suite has this file. Without it there is nothing to
            // keep and no question. Yes stores 1, any other answer 0.
            QzfsStat stat {};
            if (qzfs_stat(path, &stat) == 0)
                keepRms = Ask(LocaleMgr_LoadStr(kStrKeepRms), kSoftKeyYes | kSoftKeyNo) == IDYES;
        }
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "keepRMS=%d", static_cast<int>(keepRms));
    return 1;
}
