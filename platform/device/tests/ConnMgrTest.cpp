/*
 * Exercises the connection manager calls in the test process while a separate simulator command
 * changes the network or the proxy. A test makes a request, keeps the returned handle and asks
 * about it again after the outside change, so each answer has to come from state shared between
 * processes. What was recorded is checked through the tool's printed state or ReadDeviceState.
 * Releasing a handle ends its use, so queries on a released handle come last.
 */
#include "platform/device/ConnMgr.h"
#include "platform/device/Simulator.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::device;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own device root; the exact
// totals expected below, such as one connection made, rely on that.
class ConnMgr : public ::testing::Test {
protected:
    // As the host asks for a destination network: GUID valid, proxy flags, no error messages.
    static CONNMGR_CONNECTIONINFO Request(const GUID& destination, DWORD proxyFlags)
    {
        CONNMGR_CONNECTIONINFO info {};
        info.cbSize = kHandsetConnectionInfoSize;
        info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
        info.dwFlags = proxyFlags | CONNMGR_FLAG_NO_ERROR_MSGS;
        info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
        info.guidDestNet = destination;
        return info;
    }

    TestDeviceRoot m_root;
};

TEST_F(ConnMgr, ConnectsUntilAnotherProcessSwitchesTheNetworkOff)
{
    CONNMGR_CONNECTIONINFO info = Request(IID_DestNetCorp, 15);
    HANDLE connection = nullptr;
    DWORD status = 0;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 20000, &status), S_OK);
    EXPECT_NE(connection, nullptr);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
    // The tool runs as its own process, so its output shows that the connection was recorded
    // outside this one. The newline in the searched text matters: without it, "connections 1"
    // would also match "connections 12".
    auto state = RunCommand({ MIVREL_SIM_TOOL, "state" }).output;
    EXPECT_NE(state.find("connections 1\n"), std::string::npos) << state;
    EXPECT_NE(
        state.find("last-destination {A1182988-0D73-439E-87AD-2A5B369F808B}\n"), std::string::npos)
        << state;

    // Switching the network off leaves the handle valid: its status query still returns S_OK and
    // only the reported status changes.
    ASSERT_EQ(RunCommand({ MIVREL_SIM_TOOL, "net", "off" }).exitCode, 0);
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_DISCONNECTED);
    // Starts as a non-null filler, so the null seen after the failure proves that the call cleared
    // it.
    HANDLE refused = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &refused, 20000, &status), E_FAIL);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTIONFAILED);

    // The old handle reports connected again without a second establish call.
    ASSERT_EQ(RunCommand({ MIVREL_SIM_TOOL, "net", "on" }).exitCode, 0);
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), E_HANDLE);
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), E_HANDLE);
}

TEST_F(ConnMgr, RecordsWhatWasAskedAndTakesAnyNetworkForAZeroGuid)
{
    CONNMGR_CONNECTIONINFO info = Request(GUID {}, 3);
    // The full structure size is accepted as well as the handset size that Request fills in; 63
    // further down is refused.
    info.cbSize = sizeof info;
    HANDLE connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 20000, nullptr), S_OK);
    DeviceState state = ReadDeviceState();
    // The all-zero GUID is not recorded as given: the record holds the first destination of the
    // enumeration test below.
    EXPECT_EQ(state.lastDestination, u"{436EF144-B4FB-4863-A041-8F905A62C572}");
    info.cbSize = 63;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 20000, nullptr), E_INVALIDARG);
    // Still one: the refused request was not counted.
    EXPECT_EQ(ReadDeviceState().connectionsMade, 1u);
}

TEST_F(ConnMgr, EnumeratesTheFourDestinationsThenLeavesTheRecordAlone)
{
    // The GUIDs as the handset's destination table gives them.
    const char16_t* expected[] = {
        u"{436EF144-B4FB-4863-A041-8F905A62C572}", // the Internet
        u"{A1182988-0D73-439E-87AD-2A5B369F808B}", // work
        u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}", // WAP
        u"{F28D1F74-72BE-4394-A4A7-4E296219390C}", // secure WAP
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CONNMGR_DESTINATION_INFO destination {};
        ASSERT_EQ(ConnMgrEnumDestinations(i, &destination), S_OK);
        EXPECT_EQ(GuidText(destination.guid), expected[i]);
        EXPECT_NE(destination.szDescription[0], u'\0');
    }
    CONNMGR_DESTINATION_INFO past {};
    // Valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(ConnMgrEnumDestinations(4, &past), E_FAIL);
    EXPECT_EQ(past.szDescription[0], u'\0'); // the manager's loop stops on an empty text
}

TEST_F(ConnMgr, ProxyExtensionReportsTheSimulatorsProxy)
{
    CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet, 1);
    HANDLE connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 20000, nullptr), S_OK);
    // Clears config before each query, so text left from an earlier answer cannot satisfy a later
    // check. The defaults form a valid query, which lets each refusal below change just one
    // argument.
    auto ask = [&](PROXY_CONFIG& config, ULONG size = sizeof(PROXY_CONFIG),
                   const GUID& provider = IID_ConnPrv_IProxyExtension) {
        config = {};
        return ConnMgrProviderMessage(
            connection, &provider, nullptr, 0, 0, reinterpret_cast<PBYTE>(&config), size);
    };
    PROXY_CONFIG config;
    EXPECT_EQ(ask(config), E_FAIL); // a fresh handset has no proxy

    // The proxy is set after the connection was made, and the same handle reports it without
    // reconnecting.
    ASSERT_EQ(RunCommand({ MIVREL_SIM_TOOL, "proxy", "10.0.0.1:8080" }).exitCode, 0);
    ASSERT_EQ(ask(config), S_OK);
    EXPECT_EQ(std::u16string(config.szProxyServer), u"10.0.0.1:8080");
    EXPECT_EQ(config.dwType, CONNMGR_FLAG_PROXY_HTTP);
    EXPECT_TRUE(config.dwEnable);

    ASSERT_TRUE(SetNetworkProxy(u""));
    ASSERT_EQ(ask(config), S_OK);
    EXPECT_EQ(config.szProxyServer[0], u'\0');

    // One byte too few, then a GUID that is no proxy provider, then a released handle: each gives
    // its own error code.
    EXPECT_EQ(ask(config, sizeof(PROXY_CONFIG) - 1), E_INVALIDARG);
    EXPECT_EQ(ask(config, sizeof(PROXY_CONFIG), IID_DestNetWAP), E_NOINTERFACE);
    ASSERT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
    EXPECT_EQ(ask(config), E_HANDLE);
}

} // namespace
