// Named events, mutexes and semaphores, shared by the processes of one device root. Each object
// is a small record file in run/kobj/ (named by a hash of the UTF-16 name, the name itself kept
// inside), mapped by every handle, with a robust process-shared lock over its state. Every
// handle holds a shared flock on the record: the object exists while some process holds one,
// and the kernel drops them with a process that dies, so a create after the last holder has gone
// (closed, crashed or killed) makes a fresh object. Opens, creates and last closes take the
// directory's exclusive lock "guard", so that none of them sees another half done. Changes
// bump the device's wake word (run/kobj/wake), on which waits in every process sleep.
#pragma once

#include "platform/win/Handles.h"

#include <memory>
#include <string_view>

namespace platform::win {

enum class NamedKind : std::uint32_t { Event = 1, Mutex = 2, Semaphore = 3 };

// What a create makes when no object of the name exists.
struct NamedObjectInit {
    NamedKind kind;
    bool manualReset = false;
    bool initialState = false;
    bool initialOwner = false; // the calling thread
    LONG initialCount = 0;
    LONG maximumCount = 0;
};

// Opens the object named `name` in the current device root, or, when `create` and no process
// holds it, makes it from `init`. Every call gives a new object of this process with its own
// hold on the name, of the class behind handles of that kind. `existed` tells whether some
// handle held the name already. On failure nullptr, with the last error ERROR_INVALID_HANDLE
// (the name belongs to another kind), ERROR_FILE_NOT_FOUND (not `create`, and nobody holds it),
// ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH) or that of the failing file call.
std::shared_ptr<Waitable> OpenNamedObject(
    std::u16string_view name, const NamedObjectInit& init, bool create, bool& existed);

} // namespace platform::win
