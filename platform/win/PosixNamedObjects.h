// What the named kernel objects (NamedObjects.cpp) ask of Linux, in plain types: record files
// in a directory of the device root, each mapped by every handle under a robust process-shared
// lock and held by a shared flock, and the device's wake word (see NamedObjects.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::win::posix_named {

// The state words of a named object, in the record every process maps (so the layout is
// pinned), guarded by the record's lock.
struct RecordState {
    std::uint32_t manualReset; // event
    std::uint32_t signaled;
    std::int32_t count; // semaphore
    std::int32_t maximum;
    std::uint32_t ownerPid; // mutex: 0 when free
    std::uint32_t ownerTid;
    std::uint64_t ownerStartTime;
    std::uint32_t recursion;
    std::uint32_t abandoned; // the last owner ended holding it; told to the next taker
};
static_assert(sizeof(RecordState) == 40);

// One handle's hold on a record. The last holder of the device removes the record's file.
class RecordHold {
public:
    virtual ~RecordHold() = default;
    virtual RecordState& State() const = 0;
    // The same for every hold of one record.
    virtual std::uint64_t Key() const = 0;
    // The device's wake word, on which waits in every process sleep.
    virtual std::uint32_t* WakeWord() const = 0;
    // The record's lock; a process that died holding it leaves it to the next locker.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

enum class OpenOutcome {
    Opened, // a live record of the name
    Made, // none was live: made from the initial state
    OtherKind, // the live record of the name is of another kind
    Missing, // none was live, and no initial state was given
    Failed, // a file call failed: `error` is its errno
};

struct OpenResult {
    std::unique_ptr<RecordHold> hold;
    OpenOutcome outcome = OpenOutcome::Failed;
    int error = 0;
};

// Opens the live record of `name` and `kind` in `dir` (made when missing), or, when no process
// holds one and `initial` is given, makes it with that state. Opens, makes and last closes
// take the directory's exclusive lock, so that none of them sees another half done.
OpenResult OpenRecord(const std::string& dir, std::u16string_view name, std::uint32_t kind,
    const RecordState* initial);

// This process's start time, which names a mutex owner together with its process id.
std::uint64_t SelfStartTime();

} // namespace platform::win::posix_named
