// java/util/Timer.waitResume and the VM's resume that lets it go on.
#include "natives/mvTimer.h"

#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Word32.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvParts.h"

namespace {

// A waiting thread's re-entry record: word 0 the event source, word 1 its marker, word 2 the
// count of resumes when it began to wait. The count stands for the resumed flag: each waiter
// compares it with its own word, so that every thread that waits sees the same resume.

constexpr std::int32_t kTimerRecordWords = 3;
constexpr std::int32_t kTimerMarkerWord = 1;
constexpr const char* kTimerNoRecord
    = "cannot allocate reentry data at Java_java_util_Timer_waitResume().";

MIVREL_VM_DATA std::int32_t g_timerSource = -1;
MIVREL_VM_BSS std::int32_t g_timerResumes;

} // namespace

void mvTimer_waitResume()
{
    if (mvNative_isWakeUpCall(kTimerMarkerWord))
        return;
    mvParts_setTimerResumeHandler(mvTimer_onVmResumed); // the next resume lets this thread go
    if (g_timerSource < 0)
        g_timerSource = mvEventSource_register(mvTimer_resumeWaiter);
    if (g_timerSource < 0)
        mvNativeMethod_fatalError(kTimerNoRecord);
    std::int32_t* record
        = mvNative_blockOn(g_timerSource, kTimerRecordWords, kTimerMarkerWord, 1, kTimerNoRecord);
    record[2] = g_timerResumes;
}

void mvTimer_onVmResumed() { ++g_timerResumes; }

void mvTimer_resumeWaiter(const vmWaitRecord* entry)
{
    if (!entry || !entry->reentry || entry->reentrySize < kTimerRecordWords * 4)
        return;
    const auto* record = platform::win::Word32ToPointerAs<std::int32_t>(entry->reentry);
    if (record[2] != g_timerResumes)
        vmUnblockThread(entry->thread);
}
