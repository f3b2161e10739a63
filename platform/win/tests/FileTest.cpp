/*
 * Exercises the Win32-style file calls (opening, sharing, finding, moving, copying, attributes,
 * sizes, times, disk space and temporary names) against a directory tree on the Linux host. A test
 * builds its own device root, acts through the W-suffixed calls with backslash paths, and then
 * checks the result from the other side with std::filesystem or host streams, so a mistake in the
 * tested layer can't hide itself. Many tests are tables of cases that pair a call with the last
 * error it must leave. One test also needs a second process, which it steers through marker files.
 * Since the last error is shared state, it has to be read before another call can change it.
 */
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Utf.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
namespace fs = std::filesystem;

namespace {

// Goes through a host stream, so share modes and handle access rights don't apply and a file can
// be inspected while a test holds it open. A missing file gives an empty string, which is why
// absence is checked with fs::exists.
std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes missing parent directories first and replaces existing content. The unnamed stream is
// destroyed at the end of its statement, so the data is out before the next call under test runs.
void WriteHostFile(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Closes its handle at the end of the scope, so that an ASSERT that returns early leaves no claim
// on the file behind. One object owns one handle; helpers borrow it through Get().
class Handle {
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~Handle() { Close(); }
    HANDLE Get() const { return m_handle; }
    // A failed CreateFileW gives INVALID_HANDLE_VALUE rather than null, and neither of the two may
    // be passed on to CloseHandle.
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    void Close()
    {
        // For a refused open nothing is called here, so destroying the object leaves the last
        // error as the open set it. Checks of the form Handle(Open(...)).Valid() followed by
        // GetLastError() depend on that.
        if (Valid())
            CloseHandle(m_handle);
        // Makes a second Close() do nothing, which the destructor needs after a test has closed
        // the handle itself.
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

// Makes a single ReadFile call of at most max bytes from the current position. A failed read
// returns a marker text, since an empty string already means a successful read at the end of the
// file.
std::string ReadAll(HANDLE file, DWORD max = 4096)
{
    std::string data(max, '\0');
    DWORD got = 0;
    if (!ReadFile(file, data.data(), max, &got, nullptr))
        return "<read failed>";
    // Cuts the buffer to the bytes delivered; otherwise the padding zeros would look like file
    // content.
    data.resize(got);
    return data;
}

// A short write counts as failure even if WriteFile itself reports success.
bool Write(HANDLE file, const std::string& data)
{
    DWORD put = 0;
    return WriteFile(file, data.data(), DWORD(data.size()), &put, nullptr) && put == data.size();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

// Two opens fit together when each one's access is allowed by the other's share mode, so the check
// runs both ways. In "reader refusing the writer" the first handle shares reading, but the second
// shares only reading while the first has write access, so the second open fails. Access 0 takes
// no part: "query-only first" shares nothing, yet a writer that also shares nothing gets in.
TEST(FileShare, ConflictingOpenerGetsSharingViolationUntilTheFirstCloses)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("f.bin"), "data");
    struct Case {
        const char* what;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool conflicts;
    } cases[] = {
        { "second writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, kShareAll, true },
        { "reader beside writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, kShareAll, false },
        { "reader refusing the writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ,
            FILE_SHARE_READ, true },
        { "two readers", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false },
        { "writer beside shared reader", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
            GENERIC_WRITE, kShareAll, false },
        { "exclusive reader", GENERIC_READ, 0, GENERIC_READ, kShareAll, true },
        { "query-only first", 0, 0, GENERIC_WRITE, 0, false },
        { "query-only second", GENERIC_WRITE, 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle first(Open(u"\\f.bin", c.firstAccess, c.firstShare, OPEN_EXISTING));
        ASSERT_TRUE(first.Valid());
        // The other spelling of the name must meet the same claim: sharing is decided per file,
        // not per path text.
        Handle second(Open(u"\\F.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.Valid(), !c.conflicts);
        if (!c.conflicts)
            continue;
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // The identical request is repeated after the first handle is gone, which proves that the
        // first handle alone caused the refusal.
        first.Close();
        Handle again(Open(u"\\f.bin", c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_TRUE(again.Valid());
    }
    // a refused CREATE_ALWAYS must not have truncated the file
    Handle writer(Open(u"\\f.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    // The writer above shares reading only, so this second writer must be turned away before its
    // disposition takes effect.
    Handle refused(Open(u"\\f.bin", GENERIC_WRITE, kShareAll, CREATE_ALWAYS));
    EXPECT_FALSE(refused.Valid());
    EXPECT_EQ(ReadHostFile(root.FsPath("f.bin")), "data");
}

// Holds \shared.bin open for writing (sharing read only) until told to let go.
MIVREL_TEST_CHILD(HoldFileOpen)
{
    // The directory through which parent and child signal each other: the child makes "held" and
    // "closed", the parent makes "release" and "exit". The exit codes 10, 11 and 12 tell which
    // step failed.
    const std::string& markers = args.at(0);
    HANDLE file = Open(u"\\shared.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return 10;
    // Made after the open has succeeded, so a parent that sees it knows the claim is in place.
    std::ofstream(markers + "/held");
    // The wait has a limit, so a child whose parent stopped early ends by itself instead of
    // holding the file on.
    if (!WaitUntil([&] { return fs::exists(markers + "/release"); }, std::chrono::seconds(60)))
        return 11;
    // The close has to come before the marker, because the parent tries an exclusive open as soon
    // as it sees "closed".
    CloseHandle(file);
    std::ofstream(markers + "/closed");
    // The process stays alive after closing, so the parent can tell a claim released by
    // CloseHandle from one released by the end of the process.
    if (!WaitUntil([&] { return fs::exists(markers + "/exit"); }, std::chrono::seconds(60)))
        return 12;
    return 0;
}

// Runs the child twice: first it closes the file and exits in order, then it is killed while still
// holding it.
TEST(FileShare, AnotherProcessHoldsItsClaimUntilItClosesOrDies)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("shared.bin"), "data");
    std::string markers = root.Path() + "/markers";
    // Each attempt fails for its own reason. The writer isn't covered by the child's
    // FILE_SHARE_READ, the reader's own share mode doesn't allow the child's write access, and the
    // delete would need FILE_SHARE_DELETE. Each last error is read right after its call, before
    // the next attempt can replace it.
    auto refused = [] {
        Handle writer(Open(u"\\shared.bin", GENERIC_WRITE, kShareAll, OPEN_EXISTING));
        bool writerRefused = !writer.Valid() && GetLastError() == ERROR_SHARING_VIOLATION;
        Handle reader(Open(u"\\shared.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        bool readerRefused = !reader.Valid() && GetLastError() == ERROR_SHARING_VIOLATION;
        bool deleteRefused
            = !DeleteFileW(u"\\shared.bin") && GetLastError() == ERROR_SHARING_VIOLATION;
        return writerRefused && readerRefused && deleteRefused;
    };
    {
        fs::create_directories(markers);
        ChildProcess child("HoldFileOpen", { markers });
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(markers + "/held"); }));
        EXPECT_TRUE(refused());
        std::ofstream(markers + "/release");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(markers + "/closed"); }));
        // Share mode 0 tolerates no other reader or writer, so this open succeeds only if nothing
        // of the child's claim is left.
        Handle writer(Open(u"\\shared.bin", GENERIC_WRITE, 0, OPEN_EXISTING));
        EXPECT_TRUE(writer.Valid()); // the child still runs, but closed its handle
        writer.Close();
        std::ofstream(markers + "/exit");
        EXPECT_EQ(child.Wait(), 0);
    }
    {
        // Markers from the first round would satisfy the waits at once, before the new child has
        // opened anything, so they have to go before it starts.
        fs::remove_all(markers);
        fs::create_directories(markers);
        ChildProcess child("HoldFileOpen", { markers });
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(markers + "/held"); }));
        EXPECT_TRUE(refused());
        // Signal 9 can't be caught, so the child never reaches CloseHandle and its claim must end
        // with the process itself.
        child.Kill(9);
        // A death by signal is reported as 128 plus the signal number, here 137.
        EXPECT_EQ(child.Wait(), 128 + 9);
        // Lives in this inner block so that its own claim has ended before the share directory is
        // checked to be empty.
        Handle writer(Open(u"\\shared.bin", GENERIC_WRITE, 0, OPEN_EXISTING));
        EXPECT_TRUE(writer.Valid());
    }
    // the last claim on a file takes its lock file along, the dead child's included
    EXPECT_TRUE(fs::is_empty(root.Path() + "/run/share"));
}

// Paths whose ".." parts climb above the root must fail with ERROR_ACCESS_DENIED, whichever call
// gets them and whichever slash they use. Both ends of a move are covered, as source and as
// destination.
TEST(FilePaths, PathsLeavingTheFileSystemAreRefused)
{
    TestDeviceRoot root;
    WriteHostFile(root.Path() + "/outside.txt", "secret");
    WriteHostFile(root.FsPath("inside.txt"), "mine");
    WIN32_FIND_DATAW found;
    struct Case {
        const char* call;
        // Wrapping the call delays it until the loop has set the trace and cleared the last error.
        std::function<bool()> succeeded;
    } cases[] = {
        { "CreateFileW read",
            [] {
                Handle h(Open(u"\\..\\outside.txt", GENERIC_READ, kShareAll, OPEN_EXISTING));
                return h.Valid();
            } },
        { "CreateFileW create",
            [] {
                // The first ".." only cancels "a"; the second one steps out of the root. A check
                // that looks just at the start of the path would miss this.
                Handle h(Open(u"\\a\\..\\..\\planted.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
                return h.Valid();
            } },
        { "FindFirstFileW",
            [&] { return FindFirstFileW(u"\\..\\*", &found) != INVALID_HANDLE_VALUE; } },
        { "DeleteFileW", [] { return DeleteFileW(u"..\\outside.txt") != FALSE; } },
        { "MoveFileW out of",
            [] { return MoveFileW(u"\\..\\outside.txt", u"\\got.txt") != FALSE; } },
        { "MoveFileW into",
            [] { return MoveFileW(u"\\inside.txt", u"\\..\\planted.txt") != FALSE; } },
        { "CopyFileW",
            [] { return CopyFileW(u"\\inside.txt", u"/../planted.txt", FALSE) != FALSE; } },
        { "GetFileAttributesW",
            [] { return GetFileAttributesW(u"\\..\\outside.txt") != INVALID_FILE_ATTRIBUTES; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this, ERROR_ACCESS_DENIED left by the previous row could pass for this row's
        // result.
        SetLastError(0);
        EXPECT_FALSE(c.succeeded());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // An error code doesn't prove that nothing happened, so the files on both sides of the border
    // are compared too.
    EXPECT_EQ(ReadHostFile(root.Path() + "/outside.txt"), "secret");
    EXPECT_EQ(ReadHostFile(root.FsPath("inside.txt")), "mine");
    EXPECT_FALSE(fs::exists(root.Path() + "/planted.txt"));
    EXPECT_FALSE(fs::exists(root.FsPath("got.txt")));
}

// A link to a single host file outside the tree can be read, while writing, truncating and
// changing attributes through it are refused.
TEST(FilePaths, AHostFileBehindALinkOpensForReadingOnly)
{
    TestDeviceRoot root;
    WriteHostFile(root.Path() + "/program", "built");
    fs::create_symlink(root.Path() + "/program", root.FsPath("Mivrel_VM.exe"));
    Handle reader(Open(u"\\Mivrel_VM.exe", GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_EQ(ReadAll(reader.Get()), "built");
    // Two of these dispositions would empty the file. The comparison of "built" further down shows
    // that the refusal comes before any truncation.
    for (DWORD disposition : { OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING }) {
        Handle writer(Open(u"\\Mivrel_VM.exe", GENERIC_WRITE, kShareAll, disposition));
        EXPECT_FALSE(writer.Valid());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(SetFileAttributesW(u"\\Mivrel_VM.exe", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadHostFile(root.Path() + "/program"), "built");
    // The read-only attribute is kept as a missing owner write permission, so a change that went
    // through the link would show up here on the host file.
    EXPECT_NE(fs::status(root.Path() + "/program").permissions() & fs::perms::owner_write,
        fs::perms::none);
}

// A directory link inside fs/ that leads out: nothing is made, changed or removed through it,
// while reading through it stays as it was.
TEST(FilePaths, ADirectoryLinkLeadsNoChangeOutOfTheFileSystem)
{
    TestDeviceRoot root;
    WriteHostFile(root.Path() + "/host/victim.txt", "secret");
    fs::create_directories(root.Path() + "/host/sub");
    fs::create_directories(root.FsPath("a"));
    fs::create_symlink(root.Path() + "/host", root.FsPath("link"));
    // A relative link is resolved from the directory it lies in, fs/a: one step up is fs, two are
    // its parent.
    fs::create_symlink("../..", root.FsPath("a/up")); // fs/a/up is the device root
    fs::create_symlink("/dev", root.FsPath("dev"));
    WriteHostFile(root.FsPath("inside.txt"), "mine");
    struct Case {
        const char* call;
        std::function<bool()> succeeded;
    } cases[] = {
        { "CreateFileW new",
            [] { return Handle(Open(u"\\link\\new.txt", GENERIC_WRITE, 0, CREATE_NEW)).Valid(); } },
        { "CreateFileW always",
            [] {
                return Handle(Open(u"\\link\\victim.txt", GENERIC_WRITE, 0, CREATE_ALWAYS)).Valid();
            } },
        { "CreateFileW open always, read only",
            [] {
                // OPEN_ALWAYS makes a missing file even when asked for read access alone, so a
                // check based on write access would let this one through.
                return Handle(Open(u"\\a\\up\\new.txt", GENERIC_READ, 0, OPEN_ALWAYS)).Valid();
            } },
        { "CreateFileW write, existing",
            [] {
                return Handle(Open(u"\\link\\victim.txt", GENERIC_WRITE, 0, OPEN_EXISTING)).Valid();
            } },
        { "CreateFileW write, a device",
            [] { return Handle(Open(u"\\dev\\null", GENERIC_WRITE, 0, OPEN_EXISTING)).Valid(); } },
        { "DeleteFileW", [] { return DeleteFileW(u"\\link\\victim.txt") != FALSE; } },
        { "MoveFileW out of",
            [] { return MoveFileW(u"\\link\\victim.txt", u"\\got.txt") != FALSE; } },
        { "MoveFileW into",
            [] { return MoveFileW(u"\\inside.txt", u"\\a\\up\\planted.txt") != FALSE; } },
        { "CopyFileW",
            [] { return CopyFileW(u"\\inside.txt", u"\\link\\copy.txt", FALSE) != FALSE; } },
        { "CreateDirectoryW", [] { return CreateDirectoryW(u"\\link\\made", nullptr) != FALSE; } },
        { "RemoveDirectoryW", [] { return RemoveDirectoryW(u"\\link\\sub") != FALSE; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        SetLastError(0);
        EXPECT_FALSE(c.succeeded());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(ReadHostFile(root.Path() + "/host/victim.txt"), "secret");
    EXPECT_TRUE(fs::is_directory(root.Path() + "/host/sub"));
    // Places relative to the device root where the calls would have left something: those through
    // "link" under host/, those through "a/up" directly in the root.
    for (const char* made :
        { "host/new.txt", "new.txt", "planted.txt", "host/copy.txt", "host/made" })
        EXPECT_FALSE(fs::exists(root.Path() + "/" + made)) << made;
    EXPECT_EQ(ReadHostFile(root.FsPath("inside.txt")), "mine");
    Handle reader(Open(u"\\link\\victim.txt", GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_EQ(ReadAll(reader.Get()), "secret");
    // The links themselves are the handset's to remove.
    EXPECT_TRUE(DeleteFileW(u"\\a\\up"));
    // is_symlink looks at the link itself without following it. The link's target contains fs/, so
    // the directory still being there shows that the link was removed and not what it points to.
    EXPECT_FALSE(fs::is_symlink(root.FsPath("a/up")));
    EXPECT_TRUE(fs::is_directory(root.FsPath()));
}

// A lone surrogate has no Linux name: taken as U+FFFD, \uD800 and \uDC00 would be one file.
TEST(FilePaths, NamesWithALoneSurrogateAreInvalid)
{
    TestDeviceRoot root;
    // Covers a lone high half, a lone low half, a high half at the end of a directory name, and
    // both halves in reversed order, which form no pair either.
    for (const char16_t* name :
        { u"\\\xD800.txt", u"\\\xDC00.txt", u"\\dir\xDBFF\\x.txt", u"\\x\xDE00\xD83D" }) {
        SCOPED_TRACE(ToUtf8(name));
        SetLastError(0);
        EXPECT_FALSE(Handle(Open(name, GENERIC_WRITE, 0, CREATE_NEW)).Valid());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_FALSE(CreateDirectoryW(name, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    // Neither call may leave an entry behind, not even under a replacement name.
    EXPECT_TRUE(fs::is_empty(root.FsPath()));
    // A pair is one character, and its file keeps its name.
    EXPECT_TRUE(Handle(Open(u"\\\xD83D\xDE00.txt", GENERIC_WRITE, 0, CREATE_NEW)).Valid());
    // The pair combines to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, whose UTF-8 form is these
    // four bytes.
    EXPECT_TRUE(fs::exists(root.FsPath("\xF0\x9F\x98\x80.txt")));
}

namespace {

// The names FindFirstFileW/FindNextFileW give for a pattern, sorted; or the error.
struct Listing {
    std::vector<std::string> names;
    // Stays 0 when the search ran to its normal end; ERROR_NO_MORE_FILES is not recorded as an
    // error.
    DWORD error = 0;
};

// Runs a whole search and closes it. A failed start returns at once, as there is no search handle
// to close then.
Listing List(const char16_t* pattern)
{
    Listing listing;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        listing.error = GetLastError();
        return listing;
    }
    // FindFirstFileW has already delivered an entry, so that one is stored before asking for the
    // next.
    do
        listing.names.push_back(ToUtf8(data.cFileName));
    while (FindNextFileW(find, &data));
    // Read before FindClose, which could change the last error.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        listing.error = GetLastError();
    FindClose(find);
    // The order in which a directory yields its entries isn't fixed, so it is sorted away to make
    // the lists comparable.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

} // namespace

TEST(FindFile, ListsDotEntriesAndMatchesWildcardsWithoutCase)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("dir/a.txt"), "abc");
    WriteHostFile(root.FsPath("dir/B.TXT"), "");
    WriteHostFile(root.FsPath("dir/c.dat"), "");
    WriteHostFile(root.FsPath("dir/noext"), "");
    fs::create_directories(root.FsPath("dir/sub"));
    using Names = std::vector<std::string>;
    // Has to be in the byte order that List() sorts by, with capitals ahead of small letters:
    // "B.TXT" comes before "a.txt".
    Names all { ".", "..", "B.TXT", "a.txt", "c.dat", "noext", "sub" };
    // The pattern "*.*" also matches names without a dot, and "noext.*" matches "noext". An
    // existing directory without a match gives ERROR_FILE_NOT_FOUND, as does a pattern ending in a
    // backslash. A missing directory, or a file used as one, gives ERROR_PATH_NOT_FOUND.
    struct Case {
        const char16_t* pattern;
        Names names;
        DWORD error;
    } cases[] = {
        { u"\\dir\\*", all, 0 },
        { u"\\dir\\*.*", all, 0 },
        { u"/DIR/*.TXT", { "B.TXT", "a.txt" }, 0 },
        { u"\\dir\\?.txt", { "B.TXT", "a.txt" }, 0 },
        { u"\\dir\\c*", { "c.dat" }, 0 },
        { u"\\dir\\noext.*", { "noext" }, 0 },
        { u"\\dir\\SUB", { "sub" }, 0 },
        { u"\\dir\\sub\\*", { ".", ".." }, 0 },
        { u"\\*", { "dir" }, 0 }, // the root lists no dot entries
        { u"\\dir\\*.xyz", {}, ERROR_FILE_NOT_FOUND },
        { u"\\dir\\", {}, ERROR_FILE_NOT_FOUND },
        { u"\\missing\\*", {}, ERROR_PATH_NOT_FOUND },
        { u"\\dir\\a.txt\\*", {}, ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern));
        Listing listing = List(c.pattern);
        EXPECT_EQ(listing.error, c.error);
        EXPECT_EQ(listing.names, c.names);
    }

    WIN32_FIND_DATAW data;
    // A pattern without wildcards finds one entry and reports the name as stored, not as asked
    // for.
    HANDLE find = FindFirstFileW(u"\\dir\\A.TXT", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ToUtf8(data.cFileName), "a.txt");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // A search handle that is already closed must be recognised and refused.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Among the entries of this directory "s*" fits just "sub", so the first result is certain to
    // be the directory.
    find = FindFirstFileW(u"\\dir\\s*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
}

TEST(FileData, SeekBeyondTheEndLeavesAGapOfZerosAndNegativeSeeksAreRefused)
{
    TestDeviceRoot root;
    Handle file(Open(u"\\gap.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    ASSERT_TRUE(file.Valid());
    ASSERT_TRUE(Write(file.Get(), "abc"));
    // Moving past the end is allowed and doesn't change the size yet; the write that follows does.
    EXPECT_EQ(SetFilePointer(file.Get(), 10, nullptr, FILE_BEGIN), 10u);
    ASSERT_TRUE(Write(file.Get(), "z"));
    // Three bytes, seven zeros for offsets 3 to 9, and "z" at offset 10 make 11. The length is
    // passed because a plain C string would end at the first zero.
    EXPECT_EQ(ReadHostFile(root.FsPath("gap.bin")), std::string("abc\0\0\0\0\0\0\0z", 11));
    EXPECT_EQ(GetFileSize(file.Get(), nullptr), 11u);

    // Counted from the end: 11 - 8 = 3, so the next read gets the seven zeros and the "z".
    EXPECT_EQ(SetFilePointer(file.Get(), -8, nullptr, FILE_END), 3u);
    EXPECT_EQ(ReadAll(file.Get()), std::string("\0\0\0\0\0\0\0z", 8));
    EXPECT_EQ(ReadAll(file.Get()), ""); // at the end: success with nothing read

    // The position is 11 after the reads, so this would lead to -1.
    EXPECT_EQ(SetFilePointer(file.Get(), -12, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), 11u); // did not move
    // 7 is none of FILE_BEGIN, FILE_CURRENT and FILE_END.
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    Handle reader(Open(u"\\gap.bin", GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(reader.Valid()); // the first handle shares nothing
    file.Close();
    // Opens now that the exclusive handle is closed. Reading is refused because the access asked
    // for at the open belongs to the handle, whatever the file itself allows.
    Handle writeOnly(Open(u"\\gap.bin", GENERIC_WRITE, 0, OPEN_EXISTING));
    char byte;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(writeOnly.Get(), &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileData, SetEndOfFileShrinksAndGrowsAtThePosition)
{
    TestDeviceRoot root;
    Handle file(Open(u"\\end.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(Write(file.Get(), std::string(100, 'x')));
    // The file is cut at the position, not at a size passed in: 100 bytes become 40.
    SetFilePointer(file.Get(), 40, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file.Get()));
    EXPECT_EQ(ReadHostFile(root.FsPath("end.bin")), std::string(40, 'x'));
    // 70 lies beyond the present end of 40, so the same call now grows the file by 30 zero bytes.
    SetFilePointer(file.Get(), 70, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file.Get()));
    EXPECT_EQ(ReadHostFile(root.FsPath("end.bin")), std::string(40, 'x') + std::string(30, '\0'));
    // Setting the end leaves the position where it was.
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), 70u);
    ASSERT_TRUE(FlushFileBuffers(file.Get()));
}

TEST(FileData, SizesOver4GiBTravelInTheHighWord)
{
    TestDeviceRoot root;
    Handle file(Open(u"\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    ASSERT_TRUE(file.Valid());
    // Carries the upper 32 bits of the distance in and those of the new position out: 1 * 2^32 +
    // 0x10 = 0x100000010.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file.Get(), 0x10, &high, FILE_BEGIN), 0x10u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(SetEndOfFile(file.Get())); // sparse: no data blocks behind it
    const std::uint64_t size = 0x100000010ull;
    EXPECT_EQ(fs::file_size(root.FsPath("big.bin")), size);

    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(file.Get(), &sizeHigh), 0x10u);
    EXPECT_EQ(sizeHigh, 1u);
    LARGE_INTEGER size64 {};
    ASSERT_TRUE(GetFileSizeEx(file.Get(), &size64));
    EXPECT_EQ(std::uint64_t(size64.QuadPart), size);
    WIN32_FILE_ATTRIBUTE_DATA data {};
    // The file is still open with share mode 0. Asking for attributes by path, or finding it, must
    // work all the same.
    ASSERT_TRUE(GetFileAttributesExW(u"\\big.bin", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, 0x10u);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"\\big.bin", &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.nFileSizeHigh, 1u);
    FindClose(find);

    // a low word of 0xFFFFFFFF is a position when the last error is clear
    SetLastError(ERROR_GEN_FAILURE);
    // With a high word given, the distance is one 64-bit number: high 0 and low -1 mean
    // 4294967295, not one step back. The result equals INVALID_SET_FILE_POINTER, so callers can
    // tell success only by the last error. It was set to a failure beforehand to show that the
    // call clears it.
    high = 0;
    EXPECT_EQ(SetFilePointer(file.Get(), -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), NO_ERROR);
    LARGE_INTEGER distance {}, position {};
    distance.QuadPart = 5;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), distance, &position, FILE_CURRENT));
    // 0xFFFFFFFF + 5 carries into the high word and gives 0x100000004.
    EXPECT_EQ(position.QuadPart, 0x100000004ll);
}

TEST(FileNames, CreationDispositionsAndTheirErrors)
{
    TestDeviceRoot root;
    fs::create_directories(root.FsPath("adir"));
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still leave
    // ERROR_ALREADY_EXISTS, whereas CREATE_NEW fails with ERROR_FILE_EXISTS. The row with "F.txt"
    // must empty the existing "f.txt" rather than make a second file. A directory can't be opened
    // this way, and an unknown disposition leaves the file alone.
    struct Case {
        DWORD disposition;
        bool fileThere;
        const char16_t* path;
        DWORD error; // the last error, also on success
        const char* contentAfter; // nullptr: no file
    } cases[] = {
        { CREATE_NEW, true, u"\\f.txt", ERROR_FILE_EXISTS, "data" },
        { CREATE_NEW, false, u"\\f.txt", 0, "" },
        { CREATE_ALWAYS, true, u"\\F.txt", ERROR_ALREADY_EXISTS, "" },
        { CREATE_ALWAYS, false, u"\\f.txt", 0, "" },
        { OPEN_EXISTING, true, u"\\f.txt", 0, "data" },
        { OPEN_EXISTING, false, u"\\f.txt", ERROR_FILE_NOT_FOUND, nullptr },
        { OPEN_EXISTING, false, u"\\nodir\\f.txt", ERROR_PATH_NOT_FOUND, nullptr },
        { OPEN_ALWAYS, true, u"\\f.txt", ERROR_ALREADY_EXISTS, "data" },
        { OPEN_ALWAYS, false, u"\\f.txt", 0, "" },
        { TRUNCATE_EXISTING, true, u"\\f.txt", 0, "" },
        { TRUNCATE_EXISTING, false, u"\\f.txt", ERROR_FILE_NOT_FOUND, nullptr },
        { OPEN_EXISTING, false, u"\\adir", ERROR_ACCESS_DENIED, nullptr },
        { 0, true, u"\\f.txt", ERROR_INVALID_PARAMETER, "data" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path) + " disposition " + std::to_string(c.disposition));
        // Every row starts from a known state, whatever the row before it made or emptied.
        fs::remove(root.FsPath("f.txt"));
        if (c.fileThere)
            WriteHostFile(root.FsPath("f.txt"), "data");
        // A stale failure code makes the rows that expect 0 meaningful: a successful open has to
        // reset it.
        SetLastError(ERROR_GEN_FAILURE);
        Handle file(Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
        EXPECT_EQ(GetLastError(), c.error);
        // ERROR_ALREADY_EXISTS is a remark on a successful open here, not a failure.
        bool opens = c.error == 0 || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(file.Valid(), opens);
        file.Close();
        if (c.contentAfter)
            EXPECT_EQ(ReadHostFile(root.FsPath("f.txt")), c.contentAfter);
        else
            EXPECT_FALSE(fs::exists(root.FsPath("f.txt")));
    }
}

TEST(FileNames, MoveNeverReplacesAndMovesDirectories)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("a.txt"), "A");
    WriteHostFile(root.FsPath("b.txt"), "B");
    WriteHostFile(root.FsPath("dir1/inner.txt"), "I");
    // The target differs from "b.txt" in case alone and still counts as taken, so both files keep
    // their content.
    EXPECT_FALSE(MoveFileW(u"\\a.txt", u"\\B.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadHostFile(root.FsPath("a.txt")), "A");
    EXPECT_EQ(ReadHostFile(root.FsPath("b.txt")), "B");

    EXPECT_TRUE(MoveFileW(u"\\a.txt", u"\\dir1\\c.txt"));
    EXPECT_FALSE(fs::exists(root.FsPath("a.txt")));
    EXPECT_EQ(ReadHostFile(root.FsPath("dir1/c.txt")), "A");
    // A directory moves together with its content and is found under another spelling.
    EXPECT_TRUE(MoveFileW(u"\\DIR1", u"\\dir2"));
    EXPECT_EQ(ReadHostFile(root.FsPath("dir2/inner.txt")), "I");
    EXPECT_TRUE(MoveFileW(u"\\b.txt", u"\\B.txt")); // a change of case only
    EXPECT_TRUE(fs::exists(root.FsPath("B.txt")));
    // Both spellings are checked on the host, where they are different names, so a move that did
    // nothing would be noticed.
    EXPECT_FALSE(fs::exists(root.FsPath("b.txt")));

    // A missing source and a missing target directory are told apart by their errors.
    EXPECT_FALSE(MoveFileW(u"\\none.txt", u"\\x.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileW(u"\\B.txt", u"\\nodir\\x.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileNames, CopyHonoursFailIfExists)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("src.txt"), "source");
    WriteHostFile(root.FsPath("dst.txt"), "old");
    // TRUE forbids replacing an existing target; the same pair of files is copied again below with
    // FALSE and then replaces it.
    EXPECT_FALSE(CopyFileW(u"\\src.txt", u"\\dst.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadHostFile(root.FsPath("dst.txt")), "old");
    EXPECT_TRUE(CopyFileW(u"\\src.txt", u"\\dst.txt", FALSE));
    EXPECT_EQ(ReadHostFile(root.FsPath("dst.txt")), "source");
    EXPECT_TRUE(CopyFileW(u"\\src.txt", u"\\new.txt", TRUE));
    EXPECT_EQ(ReadHostFile(root.FsPath("new.txt")), "source");
    // The copy takes over the source's modification time instead of getting the time of copying.
    EXPECT_EQ(
        fs::last_write_time(root.FsPath("new.txt")), fs::last_write_time(root.FsPath("src.txt")));

    EXPECT_FALSE(CopyFileW(u"\\src.txt", u"\\SRC.TXT", FALSE)); // onto itself
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Emptying the target before noticing that it is the source would have lost the data.
    EXPECT_EQ(ReadHostFile(root.FsPath("src.txt")), "source");
    EXPECT_FALSE(CopyFileW(u"\\none.txt", u"\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileNames, DeleteNeedsShareDeleteAndNoReadOnlyAttribute)
{
    TestDeviceRoot root;
    WriteHostFile(root.FsPath("f.txt"), "data");
    {
        // This handle doesn't share deletion, which blocks renaming the file as well as deleting
        // it.
        Handle open(Open(u"\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        EXPECT_FALSE(DeleteFileW(u"\\f.txt"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileW(u"\\f.txt", u"\\g.txt"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(fs::exists(root.FsPath("f.txt")));
    }
    {
        Handle open(Open(u"\\f.txt", GENERIC_READ, kShareAll, OPEN_EXISTING));
        EXPECT_TRUE(MoveFileW(u"\\f.txt", u"\\g.txt"));
        // The handle belongs to the file and not to its name, so it reads on after the move.
        EXPECT_EQ(ReadAll(open.Get()), "data");
    }

    ASSERT_TRUE(SetFileAttributesW(u"\\g.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"\\g.txt"), FILE_ATTRIBUTE_READONLY);
    // The attribute is visible on the host as a missing owner write permission.
    EXPECT_EQ(
        fs::status(root.FsPath("g.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    Handle writer(Open(u"\\g.txt", GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(writer.Valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(u"\\g.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Takes the attribute away again; until then both writing and deleting are refused.
    ASSERT_TRUE(SetFileAttributesW(u"\\g.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"\\g.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileW(u"\\G.TXT"));
    EXPECT_FALSE(fs::exists(root.FsPath("g.txt")));

    EXPECT_FALSE(DeleteFileW(u"\\g.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"\\nodir\\g.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileNames, DirectoriesAreMadeOnceAndRemovedOnlyWhenEmpty)
{
    TestDeviceRoot root;
    EXPECT_TRUE(CreateDirectoryW(u"\\d", nullptr));
    EXPECT_EQ(GetFileAttributesW(u"\\D"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CreateDirectoryW(u"\\D", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryW(u"\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WriteHostFile(root.FsPath("d/f"), "");
    EXPECT_FALSE(RemoveDirectoryW(u"\\d"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // DeleteFileW refuses directories, empty or not; they go through RemoveDirectoryW.
    EXPECT_FALSE(DeleteFileW(u"\\d"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFileW(u"\\d\\f"));
    EXPECT_TRUE(RemoveDirectoryW(u"\\d"));
    EXPECT_FALSE(fs::exists(root.FsPath("d")));
    // The root can't be removed, although it is empty at this point.
    EXPECT_FALSE(RemoveDirectoryW(u"\\"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileData, LastWriteTimeIsTheLinuxModificationTime)
{
    TestDeviceRoot root;
    Handle file(Open(u"\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    // 2020-01-02 03:04:05.5 UTC: seconds since 1601 in 100 ns units
    const std::uint64_t ticks = (1577934245ull + 11644473600ull) * 10000000ull + 5000000ull;
    // Splits the 64-bit count into halves: (1577934245 + 11644473600) * 10^7 + 5 * 10^6 =
    // 132224078455000000. The cast to DWORD keeps the lower 32 bits, the shift brings down the
    // upper ones.
    FILETIME written { DWORD(ticks), DWORD(ticks >> 32) };
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &written));
    // A separate program reads the time in nanoseconds, independent of the conversion under test.
    // The half second appears as 500000000 at the end.
    auto stat = RunCommand({ "python3", "-c",
        "import os,sys; print(os.stat(sys.argv[1]).st_mtime_ns)", root.FsPath("t.txt") });
    EXPECT_EQ(stat.output, "1577934245500000000\n");
    FILETIME back {};
    ASSERT_TRUE(GetFileTime(file.Get(), nullptr, nullptr, &back));
    EXPECT_EQ(back.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, written.dwHighDateTime);
}

TEST(FileErrors, AFullDiskIsErrorDiskFull)
{
    TestDeviceRoot root;
    // On Linux /dev/full opens normally and fails each write for lack of space, so no real disk
    // has to be filled. Unlike the link to an ordinary host file in the test above, this link to a
    // device can be opened for writing.
    fs::create_symlink("/dev/full", root.FsPath("full"));
    Handle file(Open(u"\\full", GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    ASSERT_TRUE(file.Valid());
    EXPECT_FALSE(Write(file.Get(), "x"));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST(DiskSpace, ReportsTheVolumeAsStatvfsSeesIt)
{
    TestDeviceRoot root;
    struct Space {
        std::uint64_t total, free, totalFree;
        // Needed both by the retry loop and by ASSERT_EQ.
        bool operator==(const Space&) const = default;
    };
    // The block counts are in units of f_frsize; 1000 blocks of 4096 bytes are 4096000 bytes.
    // f_bavail is what an unprivileged user may still use, f_bfree also counts the reserved
    // blocks, and so they answer for free and totalFree respectively.
    auto oracle = [&] {
        struct statvfs s { };
        EXPECT_EQ(statvfs(root.FsPath().c_str(), &s), 0);
        return Space { s.f_frsize * s.f_blocks, s.f_frsize * s.f_bavail, s.f_frsize * s.f_bfree };
    };
    // Other programs write to the volume meanwhile: the answer is compared in a moment when the
    // volume stood still around it, the readings before and after the call being the same.
    Space ours {}, before {}, after {};
    // The limit keeps a volume that is always busy from hanging the test; the assertion after the
    // loop then reports it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        ULARGE_INTEGER free {}, total {}, totalFree {};
        before = oracle();
        ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &free, &total, &totalFree));
        after = oracle();
        ours = Space { total.QuadPart, free.QuadPart, totalFree.QuadPart };
        if (before == after)
            break;
    }
    ASSERT_EQ(before, after) << "the volume never stood still";
    EXPECT_EQ(ours.total, before.total);
    EXPECT_EQ(ours.free, before.free);
    EXPECT_EQ(ours.totalFree, before.totalFree);

    ULARGE_INTEGER free {};
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\nodir", &free, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(DiskSpace, TheDeviceRootsDiskConfStandsForTheVolume)
{
    TestDeviceRoot root;
    ULARGE_INTEGER free {}, total {}, totalFree {}, realTotal {};
    // Taken before disk.conf exists, as the volume's own figure for the comparison below.
    ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, nullptr, &realTotal, nullptr));
    // Comment lines and spaces around "=" are accepted. With total_bytes left out the total still
    // comes from the volume, while free_bytes stands for both free figures.
    WriteHostFile(root.Path() + "/disk.conf", "# a 5 GiB card\nfree_bytes = 1234567\n");
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &free, &total, &totalFree));
    EXPECT_EQ(free.QuadPart, 1234567u);
    EXPECT_EQ(totalFree.QuadPart, 1234567u);
    EXPECT_EQ(total.QuadPart, realTotal.QuadPart);
    // Changed while the device root is in use: the next call must give the new values. 5368709120
    // is 5 * 1024^3.
    WriteHostFile(root.Path() + "/disk.conf", "free_bytes=1234567\ntotal_bytes=5368709120\n");
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &free, &total, nullptr));
    EXPECT_EQ(total.QuadPart, 5368709120u);
}

TEST(TempFiles, TempPathIsMadeOnDemandAndTempNamesAreUnique)
{
    TestDeviceRoot root;
    // Without a buffer the result is the size needed with the terminator, 6 + 1; on success it is
    // the length without it, 6.
    EXPECT_EQ(GetTempPathW(0, nullptr), 7u);
    char16_t path[MAX_PATH];
    ASSERT_EQ(GetTempPathW(MAX_PATH, path), 6u);
    EXPECT_EQ(std::u16string(path), u"\\Temp\\");
    EXPECT_TRUE(fs::is_directory(root.FsPath("Temp")));

    char16_t first[MAX_PATH], second[MAX_PATH];
    // Number 0 asks for a free number and makes the file. The directory may end in a backslash or
    // not, and an empty or null prefix is accepted.
    UINT n1 = GetTempFileNameW(u"\\Temp", u"", 0, first);
    UINT n2 = GetTempFileNameW(u"\\Temp\\", nullptr, 0, second);
    ASSERT_NE(n1, 0u);
    ASSERT_NE(n2, 0u);
    EXPECT_NE(n1, n2);
    char expected[32];
    // The name holds the returned number in capital hex digits, padded to four: 0x1A would give
    // "\Temp\001A.tmp".
    std::snprintf(expected, sizeof expected, "\\Temp\\%04X.tmp", n1);
    EXPECT_EQ(ToUtf8(first), expected);
    // Drops the six characters of "\Temp\" to get the bare file name.
    std::string host = root.FsPath("Temp/") + ToUtf8(first).substr(6);
    EXPECT_TRUE(fs::is_regular_file(host));
    EXPECT_EQ(fs::file_size(host), 0u);

    // The prefix is cut to three characters and the name takes the lower 16 bits, so 0x51234
    // becomes "1234"; the return value is still the whole number.
    EXPECT_EQ(GetTempFileNameW(u"\\Temp", u"abcd", 0x51234, first), 0x51234u);
    EXPECT_EQ(std::u16string(first), u"\\Temp\\abc1234.tmp");
    EXPECT_FALSE(fs::exists(root.FsPath("Temp/abc1234.tmp"))); // a given number makes no file
    EXPECT_EQ(GetTempFileNameW(u"\\NoDir", u"", 0, first), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
