/*
 * Checks a file output stream against a temporary device root: opening, sharing, positions,
 * resizing and the different ways calls report failure. Device paths such as \a.bin go to the
 * stream, while root.FsPath gives the host path used to prepare or inspect the same file. Create
 * reports failure by its return value and Flush by a trace line, whereas failing seeks, writes and
 * size queries throw. The root is declared before the streams, so it is destroyed after they have
 * closed their files.
 */
#include "utils/FileOutputStream.h"

#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

namespace {

using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

// Runs the action and returns a copy of the exception, or nullopt if nothing was thrown. Derived
// types match too and are sliced to Exception, and an unrelated type goes on to the test
// framework.
template <typename Exception> std::optional<Exception> Caught(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e;
    }
    return std::nullopt;
}

TEST(FileOutputStream, CreateInAMissingDirectoryFailsWithATraceAndLeavesTheStreamClosed)
{
    TestDeviceRoot root;
    platform::win::StartDebugCapture();
    FileOutputStream file;
    // Error 3 is ERROR_PATH_NOT_FOUND: the directory is missing, not just the file.
    EXPECT_EQ(file.Create(u"\\missing\\a.txt", CREATE_ALWAYS), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][FileOutputStream::Create]\\missing\\a.txt, CreateFile() failed, err=3\n");
    // Closing a stream that never opened must do no harm, and its name stays empty.
    file.Close();
    EXPECT_EQ(file.GetName(), u"");
    platform::win::StopDebugCapture();
}

TEST(FileOutputStream, WritesBytesAndKeepsOrEmptiesAnExistingFile)
{
    TestDeviceRoot root;
    std::ofstream(root.FsPath("a.bin"), std::ios::binary) << "old";
    {
        FileOutputStream file;
        ASSERT_EQ(file.Create(u"\\a.bin", OPEN_ALWAYS), 1);
        EXPECT_EQ(file.GetName(), u"\\a.bin");
        // OPEN_ALWAYS keeps the three old bytes. Moving to the end first makes the writes append
        // instead of overwriting "old".
        EXPECT_EQ(file.Seek(0, kSeekEnd), 3);
        EXPECT_EQ(file.Write("new", 3), 3);
        EXPECT_EQ(file.WriteByte('!'), 1);
        // An empty write and a null buffer both report 0 and add nothing, so the size is 3 + 3 + 1
        // = 7.
        EXPECT_EQ(file.Write("x", 0), 0);
        EXPECT_EQ(file.Write(nullptr, 5), 0);
        EXPECT_EQ(file.GetSize(), 7);
        EXPECT_EQ(file.Tell(), 7);
        file.Flush();
    }
    EXPECT_EQ(ReadHostFile(root.FsPath("a.bin")), "oldnew!");
    FileOutputStream file;
    ASSERT_EQ(file.Create(u"\\a.bin", CREATE_ALWAYS), 1);
    EXPECT_EQ(file.GetSize(), 0);
}

TEST(FileOutputStream, OthersMayReadTheOpenFileButNotWriteIt)
{
    TestDeviceRoot root;
    FileOutputStream file;
    ASSERT_EQ(file.Create(u"\\shared.txt", CREATE_ALWAYS), 1);
    // The reader has to share write access because the stream already holds it. Without
    // FILE_SHARE_WRITE this open would fail as well.
    HANDLE reader = CreateFileW(u"\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // This handle would tolerate any other reader or writer, so the refusal comes from the share
    // mode the stream opened with.
    HANDLE writer = CreateFileW(u"\\shared.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST(FileOutputStream, SeekAndResizeKeepTheirPositions)
{
    TestDeviceRoot root;
    FileOutputStream file;
    ASSERT_EQ(file.Create(u"\\seek.bin", CREATE_ALWAYS), 1);
    ASSERT_EQ(file.Write(std::string(100, 'a').data(), 100), 100);
    // An unknown origin returns -1 without an exception, and the position stays at 100.
    EXPECT_EQ(file.Seek(0, 7), -1);
    EXPECT_EQ(file.Seek(0, -1), -1);
    EXPECT_EQ(file.Tell(), 100);
    EXPECT_EQ(file.Seek(-40, kSeekCurrent), 60);
    // Seeking past the end is allowed: size 100 plus 10 gives 110.
    EXPECT_EQ(file.Seek(10, kSeekEnd), 110);
    EXPECT_EQ(file.Seek(100, kSeekBegin), 100);

    // Resizing leaves the position alone, even when it ends up beyond the end of the now empty
    // file.
    file.Resize(0);
    EXPECT_EQ(file.Tell(), 100);
    EXPECT_EQ(file.GetSize(), 0);
    file.Resize(150);
    EXPECT_EQ(file.Tell(), 100);
    EXPECT_EQ(file.GetSize(), 150);
    file.Close();
    // Cutting the file to 0 dropped the 'a' bytes, so the 150 bytes it grew to read as zeros.
    EXPECT_EQ(ReadHostFile(root.FsPath("seek.bin")), std::string(150, '\0'));
}

TEST(FileOutputStream, FailingCallsThrowIOExceptionWithTheNameAndTheError)
{
    TestDeviceRoot root;
    FileOutputStream file;
    ASSERT_EQ(file.Create(u"\\e.bin", CREATE_ALWAYS), 1);
    auto seek = Caught<IOException>([&] { file.Seek(-5, kSeekBegin); });
    ASSERT_TRUE(seek);
    // Win32 error 131 is ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(seek->GetCode(), HRESULT_FROM_WIN32(131));
    EXPECT_EQ(seek->GetMessage(),
        u"[FileOutputStream::Seek]\\e.bin, SetFilePointer(offset=-5, dwMethod=0) failed, err=131");
    auto resize = Caught<IOException>([&] { file.Resize(-1); });
    ASSERT_TRUE(resize);

    // Closing clears the name, so the messages below have nothing between the bracket and the
    // comma. Error 6 is ERROR_INVALID_HANDLE.
    file.Close();
    auto write = Caught<IOException>([&] { file.Write("x", 1); });
    ASSERT_TRUE(write);
    EXPECT_EQ(write->GetCode(), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(write->GetMessage(), u"[FileOutputStream::Write], WriteFile() failed, err=6");
    auto size = Caught<IOException>([&] { file.GetSize(); });
    ASSERT_TRUE(size);
    EXPECT_EQ(size->GetMessage(), u"[FileOutputStream::GetSize], GetFileSize() failed, err=6");

    platform::win::StartDebugCapture();
    // Flush reports the same closed handle by a trace line alone, which is why this part needs the
    // capture.
    file.Flush();
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][FileOutputStream::Flush], FlushFileBuffers() failed, err=6\n");
    platform::win::StopDebugCapture();
}

TEST(FileOutputStream, PositionsAndSizesPastInt32MaxThrowArithmeticOverflow)
{
    TestDeviceRoot root;
    FileOutputStream file;
    ASSERT_EQ(file.Create(u"\\big.bin", CREATE_ALWAYS), 1);
    // INT_MAX is still a valid result. The byte written there moves both end and position to
    // 2147483648, one more than an int can hold.
    EXPECT_EQ(file.Seek(INT_MAX, kSeekBegin), INT_MAX);
    ASSERT_EQ(file.WriteByte(1), 1); // a sparse file of 2 GiB
    // The low word 0x216 is Win32 error 534, ERROR_ARITHMETIC_OVERFLOW.
    const HRESULT overflow = static_cast<HRESULT>(0x80070216);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::u16string message;
    } cases[] = {
        { "tell", [&] { file.Tell(); },
            u"[FileOutputStream::Tell]\\big.bin, SetFilePointer() exceeded INT_MAX" },
        { "seek", [&] { file.Seek(0, kSeekEnd); },
            u"[FileOutputStream::Seek]\\big.bin, SetFilePointer() exceeded INT_MAX" },
        { "size", [&] { file.GetSize(); },
            u"[FileOutputStream::GetSize]\\big.bin, GetFileSize() exceeded INT_MAX" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto error = Caught<HresultException>(c.call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetCode(), overflow);
        EXPECT_EQ(error->GetMessage(), c.message);
        // Caught above would also accept an IOException, which derives from HresultException, so a
        // second call tells them apart. The derived handler must come first, and the empty one is
        // the expected outcome. Repeating the calls is harmless because position and size stay the
        // same.
        try {
            c.call();
        } catch (const IOException&) {
            ADD_FAILURE() << "an IOException";
        } catch (const HresultException&) {
        }
    }
}

} // namespace
