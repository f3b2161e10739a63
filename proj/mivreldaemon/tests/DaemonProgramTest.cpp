#include "proj/mivreldaemon/DaemonServer.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

namespace {

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedHandle;
using platform::testsupport::TestDeviceRoot;

HANDLE StartDaemon()
{
    std::u16string path = u"\\Program Files\\Mivrel\\MivrelDaemon.exe";
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(
            path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

TEST(DaemonProgram, PublishesItsAddressOnceListeningAndASecondStartEndsAtOnce)
{
    TestDeviceRoot root;
    ASSERT_TRUE(platform::win::PrepareDeviceRoot(
        { { platform::win::kDaemonProgramName, MIVREL_DAEMON_PROGRAM } }));
    {
        WSADATA data {};
        WSAStartup(0x0202, &data);
        SocketConn probe;
        probe.Create();
        if (probe.Bind("127.0.0.1", kDaemonPort) != 0)
            GTEST_SKIP() << "port 27021 is taken by another program of this machine";
    }
    ScopedHandle started(CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent"));
    ScopedHandle daemon(StartDaemon());
    ASSERT_NE(static_cast<HANDLE>(daemon), nullptr);
    HANDLE waits[] = { started, daemon };
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(platform::win::ToUtf8(SoftwareReg::GetString(u"MivrelDaemon")), "127.0.0.1:27021");

    ScopedHandle second(StartDaemon());
    ASSERT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);

    auto client = RunCommand({ "python3", MIVREL_DAEMON_CLIENT, "27021", "close", "5000" });
    EXPECT_EQ(client.output, "02000780\n");
    TerminateProcess(daemon, 9);
    EXPECT_EQ(WaitForSingleObject(daemon, 30000), WAIT_OBJECT_0);
}

} // namespace
