// The hooks over plain memory for the core's tests (see TestHooks.h).
#include "platform/vm/testhooks/TestHooks.h"

#include "platform/vm/RomImage.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/VmHooks.h"
#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"
#include "platform/win/VmBlock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform::vm::testhooks {

namespace {

// An open file keeps its name and not a pointer to the bytes, so each use looks the bytes up
// again. A closed entry stays in the list with `open` false, because removing it would shift the
// numbers that the other handles stand for.
struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool open = false;
};

// The one set of state behind the hooks. `lock` covers what other threads may touch while the core
// waits: the call record, the wait count and the wake and abort flags.
struct State {
    std::mutex lock;
    std::uint8_t* area = nullptr;
    // Moves together with `area`: what is taken from the front of the area is subtracted here, and
    // nothing is put back until SetChunkArea installs another area.
    std::int32_t areaLeft = 0;
    Chunk chunks[2] {};
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<OpenFile> handles;
    const FileHooks* fileHooks = nullptr;
    int reads = 0;
    std::int64_t waits = 0;
    // Reset() leaves this alone, so the figures can still be read after the run that made them has
    // ended.
    HeapInfo lastHeap {};
    std::map<std::string, std::string> properties;
    std::string vmOutput;
    std::string stdoutText;
    std::vector<std::string> calls;
    std::vector<std::string> sources;
    std::vector<std::string> accesses;
    bool ticks = false;
    int stdoutMode = 0;
    int priorityScheduling = 0;
    bool echo = false;
    // The idle wait: a wake-up flag and the abort request, under `lock`
    std::condition_variable wakeUp;
    // Stays set until a wait uses it up, so a wake-up posted while nobody waits is not lost.
    bool woken = false;
    bool abort = false;
    // The 10 ms tick, on its own thread while the ticks run
    std::thread ticker;
    std::atomic<bool> tickerRunning { false };
    // A CoreRun holds its area; Reset() leaves this alone
    std::atomic<bool> coreRunLive { false };
};

State& TheState() { return platform::win::Module<State>(); }

// The outermost test device root's resets give every VM-block region back, zeroing the core's
// heap, thread records and stacks, and empty the binding table: under a live CoreRun that is
// a fault of the test's order, named here rather than met later as a broken Java stack.
void RefuseResetsDuringCoreRun()
{
    if (TheState().coreRunLive)
        throw std::logic_error("a test's outermost device root was made or ended while a CoreRun "
                               "is live: make the root (or the fixture holding it) before the "
                               "core run, and end it after");
}
MIVREL_TEST_RESET(Vm, RefuseResetsDuringCoreRun);

void Record(const char* name)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.calls.emplace_back(name);
}

// Handles are list positions counted from one, so that null can mean "no file": the first open
// gives 1, which is entry 0. The pointer returned goes into the vector and is good only until the
// next open, which may move the entries.
OpenFile* Handle(mvFileHandle handle)
{
    auto index = reinterpret_cast<std::uintptr_t>(handle);
    State& state = TheState();
    if (index == 0 || index > state.handles.size() || !state.handles[index - 1].open)
        return nullptr;
    return &state.handles[index - 1];
}

// Null when the file was unmounted after it was opened; callers treat that like a bad handle.
const std::vector<std::uint8_t>* Bytes(const OpenFile& file)
{
    auto it = TheState().files.find(file.name);
    return it == TheState().files.end() ? nullptr : &it->second;
}

} // namespace

// Clears the flag first and then joins, so the wait lasts at most about one tick of 10 ms. Calling
// it with no ticker running does no harm, since an ended or never started thread is not joinable.
void StopTicker()
{
    State& state = TheState();
    state.tickerRunning = false;
    if (state.ticker.joinable())
        state.ticker.join();
}

void Reset()
{
    // The ticker is joined before anything is cleared, so no tick runs against half-reset state.
    // Echo, the last heap figures and the live mark of a CoreRun survive the reset.
    StopTicker();
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.area = nullptr;
    state.areaLeft = 0;
    state.chunks[0] = state.chunks[1] = Chunk {};
    state.files.clear();
    state.handles.clear();
    state.fileHooks = nullptr;
    state.reads = 0;
    state.waits = 0;
    state.properties.clear();
    state.vmOutput.clear();
    state.stdoutText.clear();
    state.calls.clear();
    state.sources.clear();
    state.accesses.clear();
    state.ticks = false;
    state.stdoutMode = 0;
    state.priorityScheduling = 0;
    state.woken = false;
    state.abort = false;
}

void SetEcho(bool on) { TheState().echo = on; }

void PostWake()
{
    State& state = TheState();
    {
        // The flag is set under the lock because the waiter tests it under the same lock: without
        // that, a wake-up could fall between its test and its sleep and be missed.
        std::lock_guard guard(state.lock);
        state.woken = true;
    }
    state.wakeUp.notify_all();
}

void RequestAbort()
{
    State& state = TheState();
    {
        std::lock_guard guard(state.lock);
        // The request stays pending until the next mvHook_waitForEvents, which clears it and
        // throws RunExit with kAbortExitCode on the thread that waits, not on this one.
        state.abort = true;
    }
    state.wakeUp.notify_all();
}

// The area is only pointed to, not owned. Both chunk records are forgotten, so no chunk of an
// earlier area may be in use any more. With null and zero, each later allocation fails.
void SetChunkArea(void* address, std::int32_t sizeBytes)
{
    State& state = TheState();
    state.area = static_cast<std::uint8_t*>(address);
    state.areaLeft = sizeBytes;
    state.chunks[0] = state.chunks[1] = Chunk {};
}

// `slot` is 0 or 1 and indexes the array directly.
Chunk ChunkSlot(int slot) { return TheState().chunks[slot]; }

std::int32_t ChunkAreaLeft() { return TheState().areaLeft; }

void MountFile(const std::string& name, std::vector<std::uint8_t> bytes)
{
    TheState().files[name] = std::move(bytes);
}

void UnmountAll() { TheState().files.clear(); }

int FileReadCount() { return TheState().reads; }

// Only the pointer is kept, so the table must live until it is replaced or Reset() drops it.
void SetFileHooks(const FileHooks* hooks) { TheState().fileHooks = hooks; }

void SetProperty(const std::string& key, const std::string& value)
{
    TheState().properties[key] = value;
}

std::string VmOutput() { return TheState().vmOutput; }

std::string StdoutText() { return TheState().stdoutText; }

std::vector<std::string> HookCalls()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.calls;
}

std::int64_t IdleWaitCount()
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.waits;
}

HeapInfo LastRunHeapInfo() { return TheState().lastHeap; }

std::vector<std::string> CheckedClassSources() { return TheState().sources; }

std::vector<std::string> CheckedClassAccesses() { return TheState().accesses; }

JavaRef MakeString(const std::u16string& text)
{
    return NewString(text.data(), static_cast<std::int32_t>(text.size()));
}

std::u16string StringText(JavaRef string)
{
    if (!string)
        return u"<null>";
    // The characters are copied out by length, so the result no longer depends on the Java string
    // and may contain zeros.
    return std::u16string(StringChars(string), static_cast<std::size_t>(StringLength(string)));
}

std::string WriteRomClassFiles(const std::string& directory)
{
    for (const RomClass& rom : RomClasses()) {
        // The class name carries its package as directories: java/lang/Object ends up as
        // java/lang/Object.class under `directory`, which is why the parent path is created for
        // each class.
        std::filesystem::path path
            = std::filesystem::path(directory) / (std::string(rom.name) + ".class");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(
            reinterpret_cast<const char*>(rom.bytes), static_cast<std::streamsize>(rom.length));
    }
    return directory;
}

CoreRun::CoreRun(std::int32_t areaBytes, bool start)
{
    // Both resets come before the area is installed, because Reset() would forget an area that was
    // already set.
    ResetVmSections();
    Reset();
    m_area = platform::win::ReserveVmBlock(static_cast<std::size_t>(areaBytes));
    // Without a block the object stays empty: Started() is false, and the destructor has nothing
    // to release.
    if (!m_area)
        return;
    TheState().coreRunLive = true;
    // The front of the area holds what the services layer would keep in native memory
    constexpr std::int32_t kRootSlots = 50;
    // The first 1024 bytes hold the root table followed by its slots, and the chunks get the rest:
    // the default area of 4194304 bytes leaves 4193280. The assertion below fails the build if the
    // table and its slots outgrow this.
    constexpr std::int32_t kFront = 1024;
    auto* front = static_cast<std::uint8_t*>(m_area);
    m_roots = reinterpret_cast<vmTemporaryRootsTable*>(front);
    auto** slots = reinterpret_cast<JavaRef**>(front + sizeof(vmTemporaryRootsTable));
    static_assert(sizeof(vmTemporaryRootsTable) + kRootSlots * sizeof(JavaRef*) <= kFront);
    vmInitTemporaryRoots(kRootSlots, m_roots, slots);
    SetChunkArea(front + kFront, areaBytes - kFront);
    // The capacity is worked out from what is left after the front, not from the whole area, and
    // is set before the start, which creates the heap.
    vmSetFlag(kVmFlagHeapCapacity, vmComputeHeapCapacity(areaBytes - kFront));
    if (start)
        m_started = CoreStart();
}

CoreRun::~CoreRun()
{
    // Asks the core itself instead of m_started, so a core that the test started by hand after
    // passing `start` as false is stopped too. The stop has to come before the release, since the
    // heap and the temporary roots lie in the block.
    if (CoreRunning())
        CoreStop();
    if (m_area) {
        platform::win::ReleaseVmBlock(m_area);
        TheState().coreRunLive = false;
    }
    // Drops the pointers into the block just given back, so that a late chunk request gets null.
    SetChunkArea(nullptr, 0);
}

} // namespace platform::vm::testhooks

using namespace platform::vm::testhooks;

mvFileHandle mvHook_fileOpen(const char* name, const char* mode)
{
    State& state = TheState();
    if (state.fileHooks)
        return state.fileHooks->open(name, mode);
    if (!name || !state.files.count(name))
        return nullptr;
    // The mode is ignored for mounted files. Each open adds an entry with its own position, so the
    // same file can be read twice side by side; entries of closed files are not used again before
    // Reset().
    state.handles.push_back(OpenFile { name, 0, true });
    return reinterpret_cast<mvFileHandle>(static_cast<std::uintptr_t>(state.handles.size()));
}

int mvHook_fileClose(mvFileHandle handle)
{
    if (const FileHooks* hooks = TheState().fileHooks)
        return hooks->close(handle);
    OpenFile* file = Handle(handle);
    // Closing a handle twice gives -1 the second time, as Handle no longer finds it.
    if (!file)
        return -1;
    file->open = false;
    return 0;
}

int mvHook_fileRead(mvFileHandle handle, void* buffer, int elementSize, int elementCount)
{
    if (const FileHooks* hooks = TheState().fileHooks) {
        // With hooks installed each call counts, even one that the hook refuses; for mounted files
        // only calls with a good handle and positive sizes do.
        ++TheState().reads;
        return hooks->read(handle, buffer, elementSize, elementCount);
    }
    OpenFile* file = Handle(handle);
    const std::vector<std::uint8_t>* bytes = file ? Bytes(*file) : nullptr;
    if (!bytes || elementSize <= 0 || elementCount <= 0)
        return 0;
    ++TheState().reads;
    std::size_t wanted = std::size_t(elementSize) * std::size_t(elementCount);
    // A seek may have put the position past the end; the test keeps the unsigned subtraction from
    // wrapping round to a huge count.
    std::size_t left = file->position < bytes->size() ? bytes->size() - file->position : 0;
    std::size_t count = std::min(wanted, left);
    std::memcpy(buffer, bytes->data() + file->position, count);
    file->position += count;
    // The result is in bytes, not elements: 10 elements of 2 bytes with 7 bytes left copy 7 and
    // return 7. At the end of the file it is 0.
    return static_cast<int>(count);
}

int mvHook_fileLength(mvFileHandle handle)
{
    if (const FileHooks* hooks = TheState().fileHooks)
        return hooks->length(handle);
    OpenFile* file = Handle(handle);
    const std::vector<std::uint8_t>* bytes = file ? Bytes(*file) : nullptr;
    return bytes ? static_cast<int>(bytes->size()) : -1;
}

int mvHook_fileExists(const char* name)
{
    if (const FileHooks* hooks = TheState().fileHooks)
        return hooks->exists(name);
    return name && TheState().files.count(name) ? 1 : 0;
}

int mvHook_fileSeek(mvFileHandle handle, int offset, int whence)
{
    if (const FileHooks* hooks = TheState().fileHooks)
        return hooks->seek(handle, offset, whence);
    OpenFile* file = Handle(handle);
    const std::vector<std::uint8_t>* bytes = file ? Bytes(*file) : nullptr;
    if (!bytes)
        return -1;
    // An unknown `whence` gives a base of -1, which the test below refuses. From the end of a
    // 100-byte file, an offset of -10 leads to position 90. Positions past the end are accepted,
    // and reads there return 0.
    long long base = whence == 0 ? 0
        : whence == 1            ? static_cast<long long>(file->position)
        : whence == 2            ? static_cast<long long>(bytes->size())
                                 : -1;
    if (base < 0 || base + offset < 0)
        return -1;
    file->position = static_cast<std::size_t>(base + offset);
    return 0;
}

void mvHook_fatalExit(int exitCode)
{
    Record("fatalExit");
    // The exception is what keeps the hook from returning to the core; whoever drives the run
    // catches RunExit.
    throw platform::vm::RunExit(exitCode);
}

void mvHook_waitForEvents(vmWaitRecord*, int, std::uint32_t timeoutLow, std::uint32_t timeoutHigh)
{
    State& state = TheState();
    std::unique_lock guard(state.lock);
    ++state.waits;
    // Only all ones in both words means no time-out.
    const bool infinite = timeoutLow == 0xFFFFFFFFu && timeoutHigh == 0xFFFFFFFFu;
    // The low word alone is the time-out, as the services layer's wait takes it
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutLow);
    // Also tested before the first sleep, so a wake-up or an abort that came earlier ends the wait
    // at once.
    auto done = [&] { return state.woken || state.abort; };
    // A time-out of zero is a poll: it does not sleep, but still uses up a wake-up and obeys an
    // abort.
    if (timeoutLow != 0 || infinite) {
        if (infinite)
            state.wakeUp.wait(guard, done);
        else
            state.wakeUp.wait_until(guard, until, done);
    }
    // One wait uses up the wake-up, however many times PostWake was called before it.
    state.woken = false;
    if (state.abort) {
        state.abort = false;
        // Added directly and not through Record, which would take the lock that this thread
        // already holds.
        state.calls.emplace_back("abort");
        guard.unlock();
        throw platform::vm::RunExit(kAbortExitCode);
    }
}

void mvHook_sleepForever()
{
    Record("sleepForever");
    throw platform::vm::RunExit(kSleptForeverExitCode);
}

std::int64_t mvHook_currentTimeMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t mvHook_elapsedMillis()
{
    using namespace std::chrono;
    // The steady clock, unlike the system clock above, never runs backwards, so differences
    // between two readings are not upset when the time of day is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int mvHook_startTicks()
{
    Record("startTicks");
    State& state = TheState();
    state.ticks = true;
    // Ends a ticker left from an earlier start: assigning to a std::thread that is still joinable
    // would terminate the process.
    StopTicker();
    state.tickerRunning = true;
    state.ticker = std::thread([&state] {
        auto next = std::chrono::steady_clock::now();
        while (state.tickerRunning) {
            // Counts from the previous deadline and not from now, so small delays do not add up.
            // After a long stall the missed ticks follow one another without sleeping.
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            mvHook_onTick();
        }
    });
    return 1;
}

void mvHook_stopTicks()
{
    Record("stopTicks");
    StopTicker();
    TheState().ticks = false;
}

void mvHook_suspendTicks() { }

void mvHook_resumeTicks() { }

void mvHook_onTick()
{
    // Calls made before mvHook_startTicks or after mvHook_stopTicks have no effect.
    if (TheState().ticks)
        vmRequestYield(10);
}

void* mvHook_allocLargeBlock(std::int32_t size)
{
    State& state = TheState();
    // Rounds up to a multiple of 4, so 5 becomes 8, which keeps the start of the next block on the
    // same 4-byte alignment as this one.
    std::int32_t bytes = (size + 3) & ~3;
    if (size <= 0 || bytes > state.areaLeft)
        return nullptr;
    void* block = state.area;
    state.area += bytes;
    state.areaLeft -= bytes;
    return block;
}

void* mvHook_allocChunk(std::int32_t initialSize, std::int32_t maximumSize, std::int32_t alignment)
{
    Record("allocChunk");
    State& state = TheState();
    // The second record is used while the first is taken, so two chunks can be recorded at a time.
    Chunk& slot = state.chunks[state.chunks[0].start ? 1 : 0];
    if (alignment < 1)
        alignment = 1;
    // The maximum is taken from the area at once, so that the chunk can later grow in place;
    // `alignment` more bytes leave room to move the start up. The initial size is only noted.
    auto* raw = static_cast<std::uint8_t*>(mvHook_allocLargeBlock(maximumSize + alignment));
    if (!raw)
        return nullptr;
    auto address = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next multiple: 0x1004 with an alignment of 16 becomes 0x1010, and an
    // address already aligned stays.
    address = (address + std::uintptr_t(alignment) - 1) / std::uintptr_t(alignment)
        * std::uintptr_t(alignment);
    slot = Chunk { raw, reinterpret_cast<void*>(address), initialSize, maximumSize };
    return slot.start;
}

std::int32_t mvHook_adjustChunk(void* start, std::int32_t newSize)
{
    Record("adjustChunk");
    State& state = TheState();
    Chunk& slot = state.chunks[state.chunks[0].start == start ? 0 : 1];
    // A refusal is 0 and leaves the recorded size as it was. Otherwise the old size comes back:
    // growing from 64 to 128 returns 64. No memory moves either way.
    if (newSize > slot.maximum)
        return 0;
    std::int32_t previous = slot.size;
    slot.size = newSize;
    return previous;
}

void mvHook_freeChunk(void* start)
{
    Record("freeChunk");
    State& state = TheState();
    // The figures are saved here, while the heap can still be asked, and only when the chunk given
    // back is the heap's own.
    if (platform::vm::HeapStarted()
        && start == reinterpret_cast<void*>(platform::vm::GetHeapInfo().start))
        state.lastHeap = platform::vm::GetHeapInfo();
    for (Chunk& slot : state.chunks) {
        // Frees the record for another mvHook_allocChunk, but the bytes do not return to the area.
        if (slot.start == start)
            slot.start = nullptr;
    }
}

std::int32_t mvHook_adjustHeapSize(std::int32_t, std::int32_t proposed) { return proposed; }

void mvHook_getHeapTuning(std::int32_t* light, std::int32_t* medium, std::int32_t* full)
{
    Record("getHeapTuning");
    *light = 1;
    *medium = 3000;
    *full = 180000;
}

void mvHook_initCodeCache() { Record("initCodeCache"); }

void mvHook_flushCodeCache(void*, std::int32_t) { }

void mvHook_compileStart() { }

int mvHook_compileTimeUp() { return 1; }

void mvHook_checkClassSource(const char* className, const char* sourceName)
{
    // Noted as "name@source" before the check, so a refused class shows up in the list as well.
    // The prefixes include the slash: a package that merely begins with the letters "java" passes.
    TheState().sources.push_back(std::string(className) + "@" + sourceName);
    if (std::strncmp(className, "java/", 5) == 0 || std::strncmp(className, "javax/", 6) == 0)
        vmFatalError("Cannot load system package from Jar");
}

int mvHook_checkClassAccess(const char* className, int length, const char*)
{
    // Takes exactly `length` characters, so the name need not end in a zero.
    TheState().accesses.emplace_back(className, static_cast<std::size_t>(length));
    return 0;
}

void mvHook_writeStdout(const char* bytes, int count)
{
    if (TheState().echo) {
        std::fwrite(
            bytes, 1, static_cast<std::size_t>(count), TheState().stdoutMode ? stderr : stdout);
        // Flushed on each write so that the echo appears while the run is still going; the text is
        // recorded below whether or not it is echoed.
        std::fflush(TheState().stdoutMode ? stderr : stdout);
    }
    TheState().stdoutText.append(bytes, static_cast<std::size_t>(count));
}

void mvHook_setStdoutMode(int flag) { TheState().stdoutMode = flag; }

void mvHook_writeVmOutput(const char* text)
{
    if (TheState().echo)
        std::fputs(text, stderr);
    TheState().vmOutput += text;
}

const char* mvHook_getProperty(const char* key)
{
    auto it = TheState().properties.find(key);
    // The pointer goes into the stored string, so it is good until the property is set again or
    // Reset() clears the table.
    return it == TheState().properties.end() ? nullptr : it->second.c_str();
}

void mvHook_onVmStarted() { Record("onVmStarted"); }

int mvHook_getPriorityScheduling() { return TheState().priorityScheduling; }

void mvHook_noop(...) { Record("noop"); }

int mvReturnZero() { return 0; }

int mvReturnOne()
{
    Record("returnOne");
    return 1;
}
