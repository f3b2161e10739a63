// The permission question: a scripted answer for tests, else the dialog. The asking thread posts
// the question to the dialog's queue (the UI events go there while the dialog is up) and blocks;
// the user's answer wakes it and every thread that asked meanwhile, and the asking native, called
// again, takes the answer. One question is up at a time.
#include "natives/PermissionPrompt.h"

#include "platform/vm/VmCore.h"
#include "platform/vm/VmSections.h"
#include "vmservices/AmUiNotify.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxWaiting = 16;

// The question up now; reset with the VM sections before each run.
struct Question {
    std::int32_t up; // 1 while the dialog asks
    std::int32_t answered; // 1 once the user answered, until the asker takes it
    std::int32_t index;
    vmThread asker;
    mvPermissionAnswer answer;
    vmThread waiting[kMaxWaiting]; // threads that asked while it was up
    std::int32_t waitingCount;
};
MIVREL_VM_BSS Question g_question;

void Say(std::u16string_view name, bool allowed, const char* how)
{
    const std::string text(name.begin(), name.end());
    std::fprintf(stderr, "Mivrel_VM: permission prompt for %s: %s%s\n", text.c_str(),
        allowed ? "allowed" : "refused", how);
}

// void (boolean allowed, int mode): the dialog's answer to the question up.
void Answer()
{
    const std::int32_t mode = vmNativePopInt();
    const std::int32_t allowed = vmNativePopInt();
    Question& q = g_question;
    if (!q.up)
        return;
    q.up = 0;
    q.answered = 1;
    q.answer = { allowed ? 1 : 0, mode };
    AmModalDialogEnd();
    vmUnblockThread(q.asker);
    for (std::int32_t i = 0; i < q.waitingCount; ++i)
        vmUnblockThread(q.waiting[i]);
    q.waitingCount = 0;
}

void InitDialogQueues() { mvUiEvent_initDialogQueues(); }

void DialogWaitAndReceive() { mvUiEvent_dialogWaitAndReceive(); }

constexpr platform::vm::NativeBinding kBindings[] = {
    { "com/mivrel/security/midp20/DialogEventThread", "initEventQueue", "(I)I", InitDialogQueues },
    { "com/mivrel/security/midp20/DialogEventThread", "waitAndReceive", "(I[I)I",
        DialogWaitAndReceive },
    { "com/mivrel/security/midp20/UserConfirmDialogImpl", "nativeAnswer", "(ZI)V", Answer },
};

} // namespace

mvPermissionAnswer mvPermission_askUser(std::int32_t index, std::u16string_view name)
{
    if (const char* setting = std::getenv("MIVREL_PERMISSION_ANSWER")) {
        const bool allowed = std::strcmp(setting, "allow") == 0;
        Say(name, allowed, "");
        return { allowed ? 1 : 0, 4 };
    }
    Question& q = g_question;
    const vmThread self = vmGetCurrentThread();
    if (q.answered && q.asker == self) {
        q.answered = 0;
        // Those that asked while the answer waited for its taker ask again now
        for (std::int32_t i = 0; i < q.waitingCount; ++i)
            vmUnblockThread(q.waiting[i]);
        q.waitingCount = 0;
        Say(name, q.answer.allowed != 0, " by the user");
        return q.answer;
    }
    if (q.up || q.answered) {
        // Another thread's question is up (or its answer not yet taken): ask again after it
        if (q.waitingCount < kMaxWaiting) {
            q.waiting[q.waitingCount++] = self;
            vmBlockCurrentThread();
            return { 0, 0 };
        }
        Say(name, false, ": too many questions at once");
        return { 0, 4 };
    }
    if (mvUiEvent_queueIds().dialogGui == 0) {
        Say(name, false, ": no dialog to ask with");
        return { 0, 4 };
    }
    q.up = 1;
    q.asker = self;
    q.index = index;
    AmModalDialogBegin(1);
    if (!AmPostGuiEvent(-1, 0, kMvPermissionQuestionEvent, index, 0, 0, 0, 0, nullptr)) {
        q.up = 0;
        AmModalDialogEnd();
        Say(name, false, ": the dialog's queue is full");
        return { 0, 4 };
    }
    vmBlockCurrentThread();
    return { 0, 0 };
}

std::span<const platform::vm::NativeBinding> PermissionPromptNativeBindings() { return kBindings; }
