// The VM core's hooks for its tests: class-path files are byte vectors mounted by name, chunks
// are carved from an area in the VM block, output and the hooks called are recorded, leaving
// the run throws platform::vm::RunExit. CoreRun starts a core over a fresh area the way the
// services layer does (section reset, temporary roots, heap flags) and stops it at the end.
// Process-wide state, reset by Reset() and by every CoreRun; one run at a time.
#pragma once

#include "platform/vm/Runtime.h"
#include "platform/vm/VmCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::vm::testhooks {

// Thrown by mvHook_sleepForever, which in a test must end the run too.
inline constexpr int kSleptForeverExitCode = -1000;

// The exit code of a run left by RequestAbort at its next idle wait or poll.
inline constexpr int kAbortExitCode = -11;

void Reset();

// Echoes System.out (to stderr while the stdout mode is set) and the VM's own messages (to
// stderr) as they come, for tools.
void SetEcho(bool on);
// From any thread: ends the idle wait now (after vmUnblockThread, say), or ends the run at its
// next idle wait or poll.
void PostWake();
void RequestAbort();

// The area the chunk hooks take from; chunks as the hooks recorded them.
void SetChunkArea(void* address, std::int32_t sizeBytes);
struct Chunk {
    void* raw;
    void* start;
    std::int32_t size;
    std::int32_t maximum;
};
Chunk ChunkSlot(int slot);
std::int32_t ChunkAreaLeft();

void MountFile(const std::string& name, std::vector<std::uint8_t> bytes);
void UnmountAll();
// Class-path files served by other functions (the services layer's streams) in place of the
// mounted vectors; null, or Reset(), brings the vectors back. Reads are counted either way.
struct FileHooks {
    void* (*open)(const char* name, const char* mode);
    int (*close)(void* handle);
    int (*read)(void* handle, void* buffer, int elementSize, int elementCount);
    int (*length)(void* handle);
    int (*exists)(const char* name);
    int (*seek)(void* handle, int offset, int whence);
};
void SetFileHooks(const FileHooks* hooks);
// Reads through mvHook_fileRead since the last reset.
int FileReadCount();

void SetProperty(const std::string& key, const std::string& value);

std::string VmOutput();
std::string StdoutText();
// Names of the hooks called, in order ("allocChunk", "startTicks", ...); the frequent ones
// (file reads, mvReturnZero, clocks, the idle wait and polls, the ticks' suspend and resume)
// are left out, so that a long run keeps no growing record.
std::vector<std::string> HookCalls();
// Idle waits and polls (mvHook_waitForEvents) since the last reset.
std::int64_t IdleWaitCount();
// The heap's figures (collections, pauses) as they stood when the last run gave its heap back.
HeapInfo LastRunHeapInfo();
std::vector<std::string> CheckedClassSources();
std::vector<std::string> CheckedClassAccesses();

// Strings of a started core, for checks: a new String, and the characters of one ("<null>"
// for null).
JavaRef MakeString(const std::u16string& text);
std::u16string StringText(JavaRef string);

// Writes the class files of the ROM image under `directory` (as javac's -bootclasspath takes
// them) and returns the directory.
std::string WriteRomClassFiles(const std::string& directory);

// A core started over a fresh VM-block area of `areaBytes`: the sections are reset, 50
// temporary roots installed in the area, the heap capacity set to what fits, and the core
// started (heap, bootstrap classes, main thread) unless `start` is false. Stops it and gives
// the area back at the end. A test's own device root comes first: the outermost root, made or
// ended while a CoreRun holds its area, throws std::logic_error.
class CoreRun {
public:
    explicit CoreRun(std::int32_t areaBytes = 4 << 20, bool start = true);
    ~CoreRun();
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;

    bool Started() const { return m_started; }
    vmTemporaryRootsTable* TemporaryRoots() const { return m_roots; }

private:
    void* m_area = nullptr;
    vmTemporaryRootsTable* m_roots = nullptr;
    bool m_started = false;
};

} // namespace platform::vm::testhooks
