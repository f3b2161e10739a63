/*
 * Checks the virtual memory calls, the memory status figures, and file mappings, both named ones
 * shared between processes and views of real files. What a single process cannot show, such as a
 * fault on a forbidden page or memory whose holder is killed, runs in a child whose exit code
 * tells how far it got. Within a test the steps build on each other: later checks read bytes,
 * views and handles left by earlier ones, so their order matters. Refused calls sit in tables that
 * pair each call with the last-error code it must leave.
 */
#include "platform/win/Memory.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using platform::testsupport::ChildProcess;
using platform::testsupport::RunChild;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKiB = 1024;

bool AllZero(const void* memory, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(memory);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

char* Bytes(void* memory) { return static_cast<char*>(memory); }

} // namespace

TEST(VirtualMemory, ReservedSpaceIsCommittedInPartsBelow2GiB)
{
    void* base = VirtualAlloc(nullptr, 1024 * kKiB, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(base, nullptr);
    auto address = reinterpret_cast<std::uintptr_t>(base);
    EXPECT_LT(address + 1024 * kKiB, 0x80000000u); // fits the handset's 32-bit words
    EXPECT_EQ(address % (64 * kKiB), 0u);

    // Asking for 8 KiB from 100 bytes into a page touches three 4 KiB pages, so the commit covers
    // 12 KiB. Reading 8 KiB + 100 bytes from the rounded address below reaches into the third.
    char* part
        = Bytes(VirtualAlloc(Bytes(base) + 64 * kKiB + 100, 8 * kKiB, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(part, Bytes(base) + 64 * kKiB); // rounded down to its page
    EXPECT_TRUE(AllZero(part, 8 * kKiB + 100));
    std::memset(part, 0x5A, 8 * kKiB);
    ASSERT_EQ(VirtualAlloc(part, 4 * kKiB, MEM_COMMIT, PAGE_READWRITE), part);
    EXPECT_EQ(part[0], 0x5A); // committing again keeps the contents

    // Only the first page is given up. Its neighbour must keep 0x5A, which the last check of this
    // group reads.
    ASSERT_TRUE(VirtualFree(part, 4 * kKiB, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(part, 4 * kKiB, MEM_COMMIT, PAGE_READWRITE), part);
    EXPECT_TRUE(AllZero(part, 4 * kKiB)); // decommitted pages come back zeroed
    EXPECT_EQ(part[4 * kKiB], 0x5A);

    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(part, 4 * kKiB, PAGE_READONLY, &old));
    EXPECT_EQ(old, PAGE_READWRITE);
    ASSERT_TRUE(VirtualProtect(part, 4 * kKiB, PAGE_READWRITE, &old));
    EXPECT_EQ(old, PAGE_READONLY);

    // The calls are stored as functions so that each runs inside the loop, just before its error
    // is read. The first page was never committed, so it cannot be protected; 1020 KiB + 8 KiB
    // ends at 1028, past the 1024 reserved; a release must name the base address and a size of 0.
    struct Refusal {
        const char* what;
        std::function<bool()> succeeded;
        DWORD error;
    } refusals[] = {
        { "protect uncommitted",
            [&] { return VirtualProtect(base, 4 * kKiB, PAGE_READWRITE, &old) != FALSE; },
            ERROR_INVALID_ADDRESS },
        { "commit past the reservation",
            [&] {
                return VirtualAlloc(Bytes(base) + 1020 * kKiB, 8 * kKiB, MEM_COMMIT, PAGE_READWRITE)
                    != nullptr;
            },
            ERROR_INVALID_ADDRESS },
        { "release with a size", [&] { return VirtualFree(base, 4 * kKiB, MEM_RELEASE) != FALSE; },
            ERROR_INVALID_PARAMETER },
        { "release inside", [&] { return VirtualFree(part, 0, MEM_RELEASE) != FALSE; },
            ERROR_INVALID_ADDRESS },
        { "bad protection",
            [] { return VirtualAlloc(nullptr, 4 * kKiB, MEM_COMMIT, 0x3) != nullptr; },
            ERROR_INVALID_PARAMETER },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(r.succeeded());
        EXPECT_EQ(GetLastError(), r.error);
    }
    // Succeeds only if none of the refused calls released the region. After it the address belongs
    // to no reservation, so a second release fails.
    ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

// Touches memory set up as `args[0]` says; a fault ends the child with 77.
MIVREL_TEST_CHILD(TouchPages)
{
    struct sigaction action { };
    // _exit may be called from a signal handler. Returning instead would run the faulting write
    // again.
    action.sa_handler = [](int) { _exit(77); };
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    const std::string& how = args.at(0);
    char* base = static_cast<char*>(VirtualAlloc(nullptr, 64 * kKiB, MEM_RESERVE, PAGE_NOACCESS));
    if (!base)
        return 10;
    // Each mode leaves out or adds one step: reserved skips the commit, readonly protects the
    // first page, decommitted gives back the third. Setup failures return 10 to 13, apart from the
    // 0 of a completed write and the 77 of a fault.
    if (how != "reserved" && !VirtualAlloc(base, 64 * kKiB, MEM_COMMIT, PAGE_READWRITE))
        return 11;
    DWORD old = 0;
    if (how == "readonly" && !VirtualProtect(base, 4 * kKiB, PAGE_READONLY, &old))
        return 12;
    if (how == "decommitted" && !VirtualFree(base + 8 * kKiB, 4 * kKiB, MEM_DECOMMIT))
        return 13;
    // The write goes to the page that the mode prepared. It is made through a volatile pointer so
    // that the compiler cannot drop a store nobody reads.
    char* target = how == "decommitted" ? base + 8 * kKiB : base;
    *static_cast<volatile char*>(target) = 1;
    return 0;
}

TEST(VirtualMemory, OnlyCommittedWritablePagesCanBeWritten)
{
    struct Case {
        const char* how;
        int exitCode;
    } cases[]
        = { { "committed", 0 }, { "reserved", 77 }, { "readonly", 77 }, { "decommitted", 77 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(RunChild("TouchPages", { c.how }), c.exitCode);
    }
}

TEST(MemoryStatus, FiguresOfTheMachineSaturateAsOnA32BitHandset)
{
    TestDeviceRoot root;
    auto pages = RunCommand({ "python3", "-c",
        "import os; print(os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES'))" });
    std::uint64_t physical = std::stoull(pages.output);
    MEMORYSTATUS status {};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    // A machine with more than 4 GiB reports 0xFFFFFFFF, since the field has 32 bits; plain
    // truncation would turn 8 GiB into 0.
    EXPECT_EQ(status.dwTotalPhys, DWORD(std::min<std::uint64_t>(physical, 0xFFFFFFFFu)));
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GT(status.dwTotalVirtual, 0x7F000000u);
}

TEST(MemoryStatus, TheDeviceRootsMemoryConfSetsTheFigures)
{
    TestDeviceRoot root;
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the status call.
    std::ofstream(root.Path() + "/memory.conf") << "avail_phys_bytes=3000000\n"
                                                   "total_phys_bytes=8589934592\n";
    MEMORYSTATUS status {};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPhys, 3000000u);
    EXPECT_EQ(status.dwTotalPhys, 0xFFFFFFFFu); // 8 GiB saturates
    // 3000000 bytes of 4 GiB are under 0.1 percent, so more than 99.9 percent is in use and the
    // load is rounded down to 99.
    EXPECT_EQ(status.dwMemoryLoad, 99u);
}

namespace {

constexpr std::size_t kSharedSize = 128 * kKiB;
constexpr char kParentText[] = "written by the parent";
constexpr char kChildText[] = "written by the child";

} // namespace

// Opens the named memory the parent made, checks its text, answers at 64 KiB.
MIVREL_TEST_CHILD(AnswerInSharedMemory)
{
    std::u16string name(args.at(0).begin(), args.at(0).end());
    HANDLE mapping = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, SEC_COMMIT | PAGE_READWRITE, 0, kSharedSize, name.c_str());
    if (!mapping)
        return 10;
    // Creating a name that exists still yields a handle; this error is the sign that the child
    // joined the parent's memory and did not make its own. It has to be read before another call
    // can replace it.
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return 11;
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!view)
        return 12;
    if (std::strcmp(view, kParentText) != 0 || std::strcmp(view + 100000, kParentText) != 0)
        return 13;
    HANDLE reader = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    char* readView
        = reader ? static_cast<char*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    if (!readView || std::strcmp(readView, kParentText) != 0)
        return 14;
    std::strcpy(view + 64 * kKiB, kChildText);
    return 0;
}

TEST(FileMapping, NamedMemoryWrittenInOneProcessIsReadInAnother)
{
    TestDeviceRoot root;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, SEC_COMMIT | PAGE_READWRITE,
        0, kSharedSize, u"MivrelTestShared/1");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(AllZero(view, kSharedSize));
    std::strcpy(view, kParentText);
    std::strcpy(view + 100000, kParentText);

    // The parent keeps its handle and view during the run, so the memory stays alive; the view
    // mapped before the child started then shows the child's text.
    EXPECT_EQ(RunChild("AnswerInSharedMemory", { "MivrelTestShared/1" }), 0);
    EXPECT_STREQ(view + 64 * kKiB, kChildText);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    CloseHandle(mapping);
}

// Makes the named memory, writes into it, says so, and waits to be killed.
MIVREL_TEST_CHILD(HoldSharedMemory)
{
    HANDLE mapping = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedSize, u"MivrelTestHeld");
    char* view = mapping ? static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                         : nullptr;
    if (!view)
        return 10;
    std::strcpy(view, kChildText);
    // Creating this empty file is the signal. It comes after the text is written, so a parent that
    // sees the file will find the text.
    std::ofstream(args.at(0));
    // The condition never holds, so this is a 60 second wait; if nobody kills the child it ends by
    // itself with 11.
    WaitUntil([] { return false; }, std::chrono::seconds(60));
    return 11;
}

TEST(FileMapping, NamedMemoryStartsZeroedOnceEveryHolderIsGone)
{
    TestDeviceRoot root;
    // Hands the last error out together with the handle, since it alone tells fresh memory from
    // joined memory.
    auto create = [](DWORD& error) {
        HANDLE mapping = CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedSize, u"MivrelTestHeld");
        error = GetLastError();
        return mapping;
    };
    DWORD error = 0;
    HANDLE first = create(error);
    ASSERT_NE(first, nullptr);
    char* firstView = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0));
    std::strcpy(firstView, kParentText);
    CloseHandle(first); // the view still holds the memory
    HANDLE second = create(error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    char* secondView = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
    EXPECT_STREQ(secondView, kParentText);
    // The memory now has three holders: two views and the second handle. Once all are gone the
    // same name must give new, zeroed memory.
    UnmapViewOfFile(firstView);
    UnmapViewOfFile(secondView);
    CloseHandle(second);
    HANDLE third = create(error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    char* thirdView = static_cast<char*>(MapViewOfFile(third, FILE_MAP_READ, 0, 0, 0));
    EXPECT_TRUE(AllZero(thirdView, kSharedSize));
    // Left open, these would keep the memory alive in the parent, and the child would join it
    // instead of being its only holder.
    UnmapViewOfFile(thirdView);
    CloseHandle(third);

    // a holder that dies lets go as well, whether the next comer opens or creates
    auto holdThenDie = [&](const std::string& held) {
        ChildProcess child("HoldSharedMemory", { held });
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(held); }));
        HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, u"MivrelTestHeld");
        ASSERT_NE(opened, nullptr);
        char* openedView = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
        EXPECT_STREQ(openedView, kChildText);
        UnmapViewOfFile(openedView);
        CloseHandle(opened);
        child.Kill(9);
        EXPECT_EQ(child.Wait(), 128 + 9);
    };
    holdThenDie(root.Path() + "/held1");
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"MivrelTestHeld"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    holdThenDie(root.Path() + "/held2");
    HANDLE fresh = create(error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    char* freshView = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 0));
    EXPECT_TRUE(AllZero(freshView, kSharedSize));
    UnmapViewOfFile(freshView);
    CloseHandle(fresh);
    EXPECT_FALSE(fs::exists(root.Path() + "/run/mapping-MivrelTestHeld"));
}

TEST(FileMapping, FileViewsReachTheFileAndRefuseWhatTheHandleCannot)
{
    TestDeviceRoot root;
    std::ofstream(root.FsPath("m.bin"), std::ios::binary) << std::string(8 * kKiB, 'a');
    std::ofstream(root.FsPath("empty.bin"));
    HANDLE file = CreateFileW(u"\\m.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file); // the mapping keeps the file
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[8 * kKiB - 1], 'a');
    std::memcpy(view + 4 * kKiB + 10, "mapped", 6);
    EXPECT_TRUE(FlushViewOfFile(view + 4 * kKiB + 10, 6));
    std::ifstream in(root.FsPath("m.bin"), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text begins at 4096 + 10, so ten bytes from 4096 + 8 show two old bytes on either side
    // of the six new ones.
    EXPECT_EQ(content.substr(4 * kKiB + 8, 10), "aamappedaa");

    HANDLE reader = CreateFileW(u"\\m.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE empty = CreateFileW(u"\\empty.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE readOnly = CreateFileMappingW(reader, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(readOnly, nullptr);
    // The file is 8 KiB, so a 16 KiB view runs past its end. An offset of 4096 is a whole page but
    // no multiple of 64 KiB, the Windows allocation granularity, and is refused. The address of
    // content is that of a local variable, inside no view.
    struct Refusal {
        const char* what;
        std::function<bool()> succeeded;
        DWORD error;
    } refusals[] = {
        { "writable mapping of a read handle",
            [&] {
                return CreateFileMappingW(reader, nullptr, PAGE_READWRITE, 0, 0, nullptr)
                    != nullptr;
            },
            ERROR_ACCESS_DENIED },
        { "mapping of an empty file",
            [&] {
                return CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr) != nullptr;
            },
            ERROR_FILE_INVALID },
        { "named file mapping",
            [&] {
                return CreateFileMappingW(reader, nullptr, PAGE_READONLY, 0, 0, u"x") != nullptr;
            },
            ERROR_NOT_SUPPORTED },
        { "page-file mapping of no size",
            [] {
                return CreateFileMappingW(
                           INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr)
                    != nullptr;
            },
            ERROR_INVALID_PARAMETER },
        { "write view of a read-only mapping",
            [&] { return MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0) != nullptr; },
            ERROR_ACCESS_DENIED },
        { "unaligned offset",
            [&] { return MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 0) != nullptr; },
            ERROR_MAPPED_ALIGNMENT },
        { "view past the end",
            [&] { return MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 16 * kKiB) != nullptr; },
            ERROR_ACCESS_DENIED },
        { "flush outside every view", [&] { return FlushViewOfFile(&content, 1) != FALSE; },
            ERROR_INVALID_ADDRESS },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(r.succeeded());
        EXPECT_EQ(GetLastError(), r.error);
    }
    // a copy view writes privately
    char* copy = static_cast<char*>(MapViewOfFile(readOnly, FILE_MAP_COPY, 0, 0, 0));
    // Allowed on a mapping that refused FILE_MAP_WRITE above, as the changed page becomes private
    // to this view and never reaches the file.
    ASSERT_NE(copy, nullptr);
    copy[0] = 'z';
    EXPECT_EQ(view[0], 'a');
    UnmapViewOfFile(copy);
    UnmapViewOfFile(view);
    CloseHandle(readOnly);
    CloseHandle(mapping);
    CloseHandle(reader);
    CloseHandle(empty);
}
