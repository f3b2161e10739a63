// The serial-port porting functions over a pseudo-terminal pair that the device root names as
// its COM port: the settings as stty sees them, bytes both ways, and the events of the worker.
#include "wbx/mivrel_sock/QmComm.h"
#include "wbx/mivrel_sock/UdpCommLink.h"

#include "platform/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Comm.h"
#include "platform/win/DeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using platform::testsupport::PseudoTerminal;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// One notification as the port code posts it. In these tests kind 1 follows a connect, 2 a read
// and 3 a write; the value is then 0 for the connect, the byte count for a transfer, or -1 for a
// read ended by a close.
struct Event {
    int32_t handle;
    int32_t kind;
    int32_t value;
};

// Queue between the thread that posts events and the test that expects them. Taken events stay in
// the vector, and m_next marks the first one not yet taken, so order is kept.
class EventLog {
public:
    static EventLog& Instance()
    {
        static EventLog log;
        return log;
    }
    static int32_t Post(int32_t handle, int32_t kind, int32_t value)
    {
        EventLog& log = Instance();
        std::lock_guard hold(log.m_lock);
        log.m_events.push_back({ handle, kind, value });
        log.m_changed.notify_all();
        return 1;
    }
    // The index must go back with the events: left at 4, it would make Next wait for a fifth
    // event.
    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
        m_next = 0;
    }
    // Waits up to ten seconds, then records a failure and returns kind -1, so a missing event
    // fails the test instead of hanging it.
    Event Next()
    {
        std::unique_lock hold(m_lock);
        if (!m_changed.wait_for(
                hold, std::chrono::seconds(10), [&] { return m_next < m_events.size(); })) {
            ADD_FAILURE() << "no event";
            return { 0, -1, 0 };
        }
        return m_events[m_next++];
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::size_t m_next = 0;
};

class QmComm : public testing::Test {
protected:
    void SetUp() override
    {
        // The log outlives each test, so events left by an earlier one are dropped before the hook
        // is installed.
        EventLog::Instance().Clear();
        SetUdpCommLink(UdpCommLink { nullptr, nullptr, nullptr, EventLog::Post });
    }
    // Appends a name=device line under the device root; a test calls it before opening that port.
    void MapPort(const std::string& name, const PseudoTerminal& pty)
    {
        std::ofstream(platform::win::DeviceRootDir() + "/comports.conf", std::ios::app)
            << name << "=" << pty.DevicePath() << "\n";
    }
    void ExpectEvent(int32_t handle, int32_t kind, int32_t value)
    {
        const Event e = EventLog::Instance().Next();
        EXPECT_EQ(e.handle, handle);
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.value, value);
    }
    int32_t Param(int32_t h, int32_t id)
    {
        // Starts at a value no test sets, so a getter that reports success without writing is
        // noticed.
        int32_t value = -99;
        EXPECT_EQ(QmCommGetParam(h, id, &value), 0);
        return value;
    }

    TestDeviceRoot m_root;
    PseudoTerminal m_pty;
};

TEST_F(QmComm, SettingsShowInTheTerminalAndBytesGoBothWays)
{
    MapPort("COM1", m_pty);
    const int32_t h = QmCommOpen("COM1");
    ASSERT_GT(h, 0);
    EXPECT_EQ(QmCommOpen("COM1"), -1) << "in use";
    ASSERT_EQ(QmCommConnect(h), 0);
    // Taken here so that the next expected event is the write's.
    ExpectEvent(h, 1, 0);

    for (auto [id, value] : std::vector<std::pair<int32_t, int32_t>> { { kQmCommBaudRate, 19200 },
             { kQmCommBitsPerChar, 7 }, { kQmCommStopBits, 2 }, { kQmCommParity, 1 },
             { kQmCommAutoCts, 1 }, { kQmCommAutoRts, 1 }, { kQmCommReadTimeout, 250 } }) {
        SCOPED_TRACE(id);
        ASSERT_EQ(QmCommSetParam(h, id, value), 0);
        EXPECT_EQ(Param(h, id), value);
    }
    const std::string stty = RunCommand({ "stty", "-F", m_pty.DevicePath(), "-a" }).output;
    // A pseudo-terminal holds the speed, the stop bits, the parity's kind and the flow control;
    // Linux keeps its character size at 8 and its parity off, which the port's state still holds
    for (const char* shown : { "speed 19200", " cstopb", " parodd", " crtscts" })
        EXPECT_NE(stty.find(shown), std::string::npos) << shown << " in " << stty;

    // Mark parity set on the device reads back as no value
    auto* device = static_cast<HANDLE>(QmCommDeviceForTests(h));
    // The whole state is read first so that only the parity changes.
    DCB dcb {};
    ASSERT_TRUE(GetCommState(device, &dcb));
    dcb.Parity = MARKPARITY;
    ASSERT_TRUE(SetCommState(device, &dcb));
    // The call succeeds yet leaves 77 in place, while the unknown id 55 below fails with -1.
    int32_t parity = 77;
    EXPECT_EQ(QmCommGetParam(h, kQmCommParity, &parity), 0);
    EXPECT_EQ(parity, 77);
    EXPECT_EQ(QmCommGetParam(h, 55, &parity), -1);

    ASSERT_EQ(QmCommSetParam(h, kQmCommBlocking, 1), 0);
    // Blocking puts both total timeouts at 0xFFFFFFFF, even though a read timeout of 250 was set
    // above.
    COMMTIMEOUTS t {};
    ASSERT_TRUE(GetCommTimeouts(device, &t));
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0xFFFFFFFFu);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0xFFFFFFFFu);
    EXPECT_EQ(Param(h, kQmCommBlocking), 1);

    const char out[] = "hello";
    ASSERT_EQ(QmCommWrite(h, out, 5), 0);
    ExpectEvent(h, 3, 5);
    EXPECT_EQ(m_pty.Read(5), "hello");
    m_pty.Write("world");
    // All five bytes must be waiting before the read, so that one event can report the full count.
    EXPECT_TRUE(WaitUntil([&] { return QmCommAvailable(h) == 5; }));
    char in[5] = {};
    ASSERT_EQ(QmCommRead(h, in, 5), 0);
    ExpectEvent(h, 2, 5);
    EXPECT_EQ(std::string(in, 5), "world");

    // A read blocked for ever ends at the close
    char more[10];
    // Nothing is left to read after "world", so this stays pending; its buffer must outlive the
    // event that ends it.
    ASSERT_EQ(QmCommRead(h, more, sizeof more), 0);
    ASSERT_EQ(QmCommClose(h), 0);
    ExpectEvent(h, 2, -1);
    EXPECT_EQ(QmCommClose(h), -1);

    // Open again, and close without a connect: the device is let go at once
    for (int round = 0; round < 2; ++round) {
        // The second round can open the port only if the first close released it.
        const int32_t again = QmCommOpen("COM1");
        ASSERT_GT(again, 0) << round;
        EXPECT_EQ(QmCommClose(again), 0);
    }
}

TEST_F(QmComm, APortNumberIsTheNumberAfterComWithinTheTable)
{
    MapPort("COM10", m_pty);
    const int32_t h = QmCommOpen("COM10");
    ASSERT_GT(h, 0) << "COM10 opens the device COM10 names";
    EXPECT_EQ(QmCommClose(h), 0);
    // In turn: number out of range, zero, no number, another prefix, trailing text, and a
    // well-formed name with no device mapped.
    for (const char* name : { "COM99999", "COM0", "COM", "LPT1", "COM1x", "COM2" })
        EXPECT_EQ(QmCommOpen(name), -1) << name;
}

} // namespace
