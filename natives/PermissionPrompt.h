// The question the user is asked when the running suite wants a permission its settings leave
// to the user: the confirmation dialog, shown by the Java dialog event thread over the screen
// while the UI events go to the dialog's queues. The answer is the pair {allowed, chosen
// interaction mode}. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>
#include <string_view>

struct mvPermissionAnswer {
    std::int32_t allowed; // 1 yes, 0 no
    std::int32_t mode; // 1 blanket, 2 session, 4 oneshot, 8 never
};

// `index` in the running suite's permission list; `name` its permission name. While the dialog
// is up the calling thread is blocked: the native that asked is dropped and called again once
// the user has answered, when the same question returns the answer. Without a dialog event
// thread (a MIDlet that never took its Display) the answer is no. The test setting
// MIVREL_PERMISSION_ANSWER, "allow" or "deny", answers at once without the dialog (yes or no
// for this time).
mvPermissionAnswer mvPermission_askUser(std::int32_t index, std::u16string_view name);

// The dialog event thread's natives (com/mivrel/security/midp20/DialogEventThread) and the
// user's answer (UserConfirmDialogImpl.nativeAnswer).
std::span<const platform::vm::NativeBinding> PermissionPromptNativeBindings();

// The GUI event id that asks the dialog event thread to show the question (param1 the index).
constexpr std::int32_t kMvPermissionQuestionEvent = 0x7F001;
