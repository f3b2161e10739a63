// The serial ports of the kernel layer over a pseudo-terminal pair the device root names: the
// time-outs a read waits by, an abort from another thread, a purge that keeps sent bytes, the one
// handle a port takes, and parities that the terminal shows.
#include "platform/win/Comm.h"

#include "platform/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

using platform::testsupport::PseudoTerminal;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

class Comm : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(platform::win::DeviceRootDir() + "/comports.conf")
            << "COM1=" << m_pty.DevicePath() << "\n";
    }
    HANDLE Open(const char16_t* name = u"COM1:")
    {
        return CreateFileW(
            name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    void SetTimeouts(HANDLE port, COMMTIMEOUTS t) { ASSERT_TRUE(SetCommTimeouts(port, &t)); }

    TestDeviceRoot m_root;
    PseudoTerminal m_pty;
};

TEST_F(Comm, AReadWaitsAsTheTimeOutsSay)
{
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    m_pty.Write("abc");
    COMSTAT status {};
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return ClearCommError(port, nullptr, &status) && status.cbInQue == 3; }));
    char buffer[8] = {};
    DWORD got = 99;
    // Interval "for ever" with no totals: what is there, at once
    SetTimeouts(port, { 0xFFFFFFFFu, 0, 0, 0, 0 });
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "abc");
    // A total of 50 ms with nothing coming: success with no bytes
    SetTimeouts(port, { 0, 0, 50, 0, 0 });
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // All zero: until the count is met
    SetTimeouts(port, {});
    std::thread writer([&] { m_pty.Write("1234"); });
    ASSERT_TRUE(ReadFile(port, buffer, 4, &got, nullptr));
    writer.join();
    EXPECT_EQ(std::string(buffer, got), "1234");
    m_pty.Write("xy");
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return ClearCommError(port, nullptr, &status) && status.cbInQue == 2; }));
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    ASSERT_TRUE(ClearCommError(port, nullptr, &status));
    EXPECT_EQ(status.cbInQue, 0u);
    CloseHandle(port);
}

TEST_F(Comm, AnAbortEndsAReadThatWaitsForEver)
{
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    SetTimeouts(port, { 0, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu });
    std::atomic<bool> ended { false };
    BOOL ok = TRUE;
    DWORD error = 0;
    std::thread reader([&] {
        char buffer[4];
        DWORD got = 0;
        ok = ReadFile(port, buffer, sizeof buffer, &got, nullptr);
        error = GetLastError();
        ended = true;
    });
    // Until the read is under way, an abort has nothing to end; keep aborting until it ends
    while (!platform::testsupport::WaitUntil(
        [&] { return ended.load(); }, std::chrono::milliseconds(20)))
        ASSERT_TRUE(PurgeComm(port, PURGE_RXABORT));
    reader.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
    // The abort is over: the next read gets its bytes
    m_pty.Write("z");
    char byte = 0;
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(port, &byte, 1, &got, nullptr));
    EXPECT_EQ(byte, 'z');
    CloseHandle(port);
}

// Bytes a finished write has put on the line are the other end's: neither a speed change nor a
// purge of both directions takes them back. The kernel hands a pseudo-terminal's bytes to the
// other end a moment after the write, so each round is a fresh chance to lose them.
TEST_F(Comm, APurgeAfterASpeedChangeKeepsWhatTheLineHasSent)
{
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb {};
    ASSERT_TRUE(GetCommState(port, &dcb));
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const std::string line = "got " + std::to_string(round % 10) + "\n";
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(port, line.data(), 6, &done, nullptr));
        ASSERT_EQ(done, 6u);
        dcb.BaudRate = round % 2 ? 9600 : 19200;
        ASSERT_TRUE(SetCommState(port, &dcb));
        ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT));
        ASSERT_EQ(m_pty.Read(6), line);
    }
    CloseHandle(port);
}

TEST_F(Comm, APortTakesOneHandleAndOnlyNamedPortsOpen)
{
    HANDLE port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(u"COM2:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Mark and space parity reach the terminal as the parity kind; the DCB reads back as set
    struct Case {
        BYTE parity;
        const char* shown;
    };
    for (const Case& c : { Case { MARKPARITY, " cmspar" }, Case { SPACEPARITY, " cmspar" },
             Case { ODDPARITY, " -cmspar" } }) {
        SCOPED_TRACE(c.parity);
        DCB dcb {};
        ASSERT_TRUE(GetCommState(port, &dcb));
        dcb.Parity = c.parity;
        dcb.ByteSize = 7;
        ASSERT_TRUE(SetCommState(port, &dcb));
        DCB back {};
        ASSERT_TRUE(GetCommState(port, &back));
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.ByteSize, 7);
        const std::string stty = RunCommand({ "stty", "-F", m_pty.DevicePath(), "-a" }).output;
        EXPECT_NE(stty.find(c.shown), std::string::npos) << stty;
    }
    DCB bad {};
    ASSERT_TRUE(GetCommState(port, &bad));
    bad.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(port, &bad));
    CloseHandle(port);
    port = Open();
    EXPECT_NE(port, INVALID_HANDLE_VALUE) << "free again once closed";
    CloseHandle(port);
}

} // namespace
