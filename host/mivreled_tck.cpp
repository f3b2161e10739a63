// The test-harness mode: the host downloads a suite's descriptor and JAR from the harness,
// installs it, runs its first MIDlet, deletes it once the MIDlet has ended, and asks the harness
// for the next one, until a step fails. The sequence, on the VM command thread:
//
//   0 --mvtckRequest (100)--> 1 prepare --200--> 2 descriptor GET --data--> 3 checked --200-->
//   4 JAR GET --data--> 5 installing --200--> 6 take down --200--> 7 MIDlet launched
//   --tck_stateCallback (3)--> 1 (deleted, prepared again) --200--> 2 ...
//   an HTTP step without data: 8 (the command thread ends); any 900: 9 (the VM window goes)
//
// tck_step makes every move but the one back to 1, which the state callback of the MIDlet's
// end makes; tck_handleRequest is the run thread's part (memory, pool and port layer). The two
// threads exchange only VmRequest records.
#include "host/mivreled_tck.h"

#include "host/MidletLifecycle.h"
#include "host/VmRunner.h"
#include "host/VmWindow.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "qzc/src/SuiteStoreLink.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota.h"
#include "qzc/src/qzms_push.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/mivreled_tck.h"
#include "wbx/src/kjava_ve.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t kBegin = 100, kSucceeded = 200, kFailed = 900;
constexpr int32_t kPrepare = 1, kTakeDown = 6;
constexpr int32_t kDescriptorRequest = 9001, kJarRequest = 9002;
constexpr int32_t kMethodGet = 1;
constexpr int32_t kDescriptorBufferBytes = 4096;
constexpr std::size_t kUrlField = 116; // 115 characters and the NUL
// Posted to the VM window: the child windows of the MIDlet that ended go on the window's thread.
constexpr UINT kDestroyChildren = VM_TckOtaUi_End;

constexpr char kContentLength[] = "content-length";
const MvHttpHeader kDescriptorHeader { kContentLength, 14, "0", 1 };

// Process-wide: the sequence runs once per process. The command thread writes the state and
// the URLs; the run thread the buffers, before it answers the step that uses them.
struct TckRecord {
    std::atomic<int32_t> state { 0 };
    char descriptorUrl[kUrlField] {};
    uint8_t* descriptor = nullptr;
    int32_t descriptorSize = 0;
    uint8_t* jar = nullptr;
    int32_t jarSize = 0;
    int32_t suiteId = -1;
    InstallInfo info {}; // the descriptor check leaves the JAR's URL here
};

TckRecord& Record() { return platform::win::Module<TckRecord>(); }

void Post(int target, uint32_t origin, int32_t value)
{
    VmRequest request {};
    request.origin = origin;
    request.code = VMREQ_TCK;
    SetVmRequestWord(request, 0, static_cast<uint32_t>(value));
    zvo_postMsg(target, &request);
}

// An answer of the run thread or a callback to the command thread.
void Answer(int32_t value) { Post(kTargetCommandThread, VMREQ_ORIGIN_VM, value); }

int32_t OnHttpEvent(int32_t requestId, int32_t eventType, int32_t value)
{
    if (eventType == 3 || eventType == 4)
        return 1; // progress
    if (eventType <= 0) {
        Answer(kFailed);
        return 1;
    }
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_VM;
    request.code = VMREQ_HTTP;
    SetVmRequestWord(request, 0, static_cast<uint32_t>(requestId));
    SetVmRequestWord(request, 4, static_cast<uint32_t>(eventType));
    SetVmRequestWord(request, 8, static_cast<uint32_t>(value));
    zvo_postMsg(kTargetCommandThread, &request);
    return 1;
}

// The store's check and install steps report progress (kind, step) and end with the last step
// or kind -1 and a status; only the end is answered.
int32_t OnCheck(int32_t kind, int32_t step, void*)
{
    tck_onHttpComplete(kind < 0 ? -step : step, 6);
    return 1;
}

int32_t OnInstall(int32_t kind, int32_t step, int32_t suiteId, InstallContext*)
{
    tck_onDownloadComplete(kind < 0 ? -step : step, 10, suiteId);
    return 1;
}

InstallSource Memory(const uint8_t* data, int32_t size)
{
    return InstallSource { kInstallSourceMemory, {}, data, size };
}

void Request(
    const char* url, const MvHttpHeader* header, int32_t requestId, uint8_t* buffer, int32_t size)
{
    mvhttpPostRequest(url, static_cast<int32_t>(std::strlen(url)), kMethodGet, header,
        header ? 1 : 0, nullptr, 0, requestId, buffer, size, nullptr, 0, OnHttpEvent);
}

void OnSucceeded(TckRecord& tck)
{
    switch (tck.state) {
    case 1:
        tck.state = 2;
        Request(tck.descriptorUrl, &kDescriptorHeader, kDescriptorRequest, tck.descriptor,
            tck.descriptorSize);
        break;
    case 3:
        tck.state = 4;
        Request(tck.info.jarUrl, nullptr, kJarRequest, tck.jar, tck.jarSize);
        break;
    case 5:
        tck.state = 6;
        Post(kTargetRunThread, VMREQ_ORIGIN_COMMAND, kTakeDown);
        break;
    case 6:
        tck.state = 7;
        qzms_midlet_launch(tck.suiteId, 0, tck_stateCallback);
        break;
    default:
        break;
    }
}

void OnHttp(TckRecord& tck, const VmRequest& request)
{
    const auto requestId = static_cast<int32_t>(VmRequestWord(request, 0));
    const auto type = static_cast<int32_t>(VmRequestWord(request, 4));
    const auto value = static_cast<int32_t>(VmRequestWord(request, 8));
    if (requestId != kDescriptorRequest && requestId != kJarRequest)
        return;
    // Only a 200 answer (type 1) gives a length; any other value is a status or an error code,
    // and the buffer holds nothing of this answer.
    const int32_t room = requestId == kDescriptorRequest ? tck.descriptorSize : tck.jarSize;
    if (type != 1 || value <= 0 || value > room) {
        tck.state = 8;
        return;
    }
    if (requestId == kDescriptorRequest) {
        const InstallSource descriptor = Memory(tck.descriptor, value);
        qzms_ota_setup(
            0, &descriptor, tck.descriptorUrl, nullptr, 0, &tck.info, OnCheck, OnInstall, 0);
        qzms_ota_checkDescriptor();
        tck.state = 3;
        return;
    }
    const InstallSource jar = Memory(tck.jar, value);
    qzms_ota_setup(0, nullptr, nullptr, &jar, 0, &tck.info, OnCheck, OnInstall, 0);
    qzms_ota_installInternal();
    tck.state = 5;
}

LRESULT OnDestroyChildren(UINT, WPARAM, LPARAM)
{
    DestroyChildWindows();
    return 0;
}

} // namespace

int TckRequest(const char* url)
{
    if (!url)
        return -1;
    if (std::strlen(url) >= kUrlField) {
        TraceA(kTraceError, "mvtckRequest", __LINE__, 1, 1,
            "the harness address has %d characters, more than the %d its record holds",
            static_cast<int>(std::strlen(url)), static_cast<int>(kUrlField - 1));
        return -1;
    }
    TckRecord& tck = Record();
    std::memcpy(tck.descriptorUrl, url, std::strlen(url) + 1);
    VmWnd_AddMessageHandler(kDestroyChildren, OnDestroyChildren);
    Post(kTargetCommandThread, VMREQ_ORIGIN_CALLER, kBegin);
    return 0;
}

int TckStep(const VmRequest* request)
{
    TckRecord& tck = Record();
    if (request->code == VMREQ_HTTP) {
        OnHttp(tck, *request);
        return 0;
    }
    if (request->code != VMREQ_TCK)
        return 0;
    switch (static_cast<int32_t>(VmRequestWord(*request, 0))) {
    case kBegin:
        tck.state = 1;
        Post(kTargetRunThread, VMREQ_ORIGIN_COMMAND, kPrepare);
        break;
    case kSucceeded:
        OnSucceeded(tck);
        break;
    case kFailed:
        tck.state = 9;
        HostPostToVmWindow(WM_DESTROY, 0, 0);
        return 2; // the program is ending: so is the command thread
    default:
        break;
    }
    return 0;
}

int TckHandleRequest(const VmRequest* request)
{
    TckRecord& tck = Record();
    switch (static_cast<int32_t>(VmRequestWord(*request, 0))) {
    case kPrepare:
        if (TckPrepareMemory(&tck.jar, &tck.jarSize) != 0) {
            Answer(kFailed);
            break;
        }
        QmHttpSetNotifyCallback(mvhttpPostEvent);
        PortLayer_Start();
        tck.descriptor
            = static_cast<uint8_t*>(midpMalloc(kDescriptorBufferBytes, "mivreled_tck", __LINE__));
        tck.descriptorSize = tck.descriptor ? kDescriptorBufferBytes : 0;
        Answer(kSucceeded);
        break;
    case kTakeDown:
        PortLayer_Stop();
        midpFree(tck.descriptor, "mivreled_tck", __LINE__);
        tck.descriptor = nullptr;
        tck.descriptorSize = 0;
        TckEndMemory();
        Answer(kSucceeded);
        break;
    default:
        break;
    }
    return 0;
}

int TckGetState() { return Record().state; }

int32_t tck_onHttpComplete(int32_t result, int32_t expected)
{
    if (result >= 0 && result != expected)
        return 1; // not done yet
    Answer(result >= 0 ? kSucceeded : kFailed);
    return 1;
}

int32_t tck_onDownloadComplete(int32_t result, int32_t expected, int32_t suiteId)
{
    if (result >= 0 && result != expected)
        return 1;
    if (result >= 0)
        Record().suiteId = suiteId;
    Answer(result >= 0 ? kSucceeded : kFailed);
    return 1;
}

void tck_stateCallback(int32_t code)
{
    TckRecord& tck = Record();
    if (code == KVE_CB_RUNNING) {
        MarkMidletRunning(1);
        HostPostToVmWindow(VM_NOTIFY_SETKEYCODETABLE, 0, 0);
        return;
    }
    if (code != KVE_CB_ENDED)
        return;
    MarkMidletRunning(0);
    kjava_core_deleteSuite(tck.suiteId);
    tck.state = 1;
    // What the ended run left for the run thread goes unread.
    for (VmQueueMsg* message = nullptr; zvo_getMsg(kRunQueue, &message);)
        zvo_freeMsg(message);
    HostPostToVmWindow(kDestroyChildren, 0, 0);
    Post(kTargetRunThread, VMREQ_ORIGIN_VM, kPrepare);
}

int32_t kjava_core_deleteSuite(int32_t suiteId)
{
    qzms_push_removeSuite(suiteId);
    // The JAR, the settings, the three record stores, the data file, the descriptor file.
    for (int32_t type : { 4, 6, 7, 8, 9, 5, 3 }) {
        char path[256] {};
        if (qzms_util_getPath(suiteId, type, path) >= 0)
            qzfs_remove(path);
    }
    qzms_idx_deleteSuite(suiteId);
    qzms_idx_flush(1);
    qzms_idx_reload();
    return 0;
}

void RegisterTckLink()
{
    SetTckLink(TckLink { TckRequest, TckStep, TckHandleRequest, TckGetState });
}

namespace {

void ResetTckForTests()
{
    TckRecord& tck = Record();
    tck.state = 0;
    tck.descriptorUrl[0] = '\0';
    tck.descriptor = nullptr;
    tck.descriptorSize = 0;
    tck.jar = nullptr;
    tck.jarSize = 0;
    tck.suiteId = -1;
}

} // namespace
MIVREL_TEST_RESET(Host, ResetTckForTests);
