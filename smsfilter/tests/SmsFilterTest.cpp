// The SMS rule client as the Inbox loads it: mivrel-comhost opens MivrelSmsMsgFilter.so, attaches
// it and passes one SMS from its Inbox through it, in a device root with the daemon's stand-in
// installed as "MivrelDaemon.exe". The test sets "MivrelOnlySmsMsgEvent" where the daemon would.
#include "platform/com/InprocServer.h"
#include "platform/com/MessageStore.h"
#include "platform/com/tests/ComHostRun.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"
#include "platform/win/Winsock.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using comtest::RunComHost;
using comtest::Tree;
using platform::testsupport::ScopedHandle;
using platform::testsupport::TestDeviceRoot;

constexpr char16_t kClassKey[] = u"CLSID\\{D4A11236-895F-4115-8E43-08A424851F7F}";
constexpr char16_t kRulesKey[] = u"Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";
constexpr char16_t kTestKey[] = u"Software\\MivrelTest";

// 2009-03-01 13:45:07.250 UTC and one 750 ms later, with their Java times (python's datetime).
constexpr const char* kTakenFileTime = "128803887072500000";
// The file time less 116444736000000000 (1601 to 1970 in 100 ns units) is 12359151072500000;
// divided by 10000 that gives 1235915107250 ms.
constexpr const char* kTakenJavaTime = "1235915107250";
constexpr const char* kOtherFileTime = "128803887080000000";

// register and unregister name the library; the other commands load what the registry names.
comtest::ComHostRun ComHost(std::vector<std::string> args)
{
    // The library goes in right behind the command, so { "register" } becomes { "register",
    // library }. args must not be empty, since args[0] is read unchecked.
    if (args[0] == "register" || args[0] == "unregister")
        args.insert(args.begin() + 1, MIVREL_SMS_FILTER_LIBRARY);
    return RunComHost(MIVREL_COMHOST_TOOL, args);
}

// The result of GetString is ignored: text starts empty, and the tests read an empty string as a
// setting that was not written.
std::u16string Setting(const char16_t* path, const char16_t* name)
{
    std::u16string text;
    RegUtil::GetString(HKEY_CURRENT_USER, path, name, text);
    return text;
}

// The trace file of the library, UTF-16LE in the install directory.
std::string TraceFile(const TestDeviceRoot& root)
{
    // A file that can't be opened yields an empty string, so a search in it fails the test's
    // expectation rather than ending the test.
    std::ifstream in(
        root.FsPath("Program Files/Mivrel/MivrelSmsMsgFilter.log.txt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Joins two bytes to one unit, low byte first: 0x41 0x00 gives 0x0041, 'A'. The casts to
    // unsigned char keep a byte above 0x7F from being sign-extended into the high half. An odd
    // last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return platform::win::ToUtf8(text);
}

// A device whose install directory starts the daemon's stand-in, with the trace file on.
class SmsFilterDevice : public ::testing::Test {
protected:
    // The order counts: the root must exist before settings go into it, and the library is
    // registered last, when its file and settings are in place. A failed ASSERT here makes gtest
    // skip the test body, but TearDown still runs.
    void SetUp() override
    {
        // The class table names the library "MivrelSmsMsgFilter.dll", found in the install
        // directory.
        ASSERT_TRUE(platform::win::PrepareDeviceRoot(
            { { platform::win::kDaemonProgramName, MIVREL_TEST_DAEMON },
                { "MivrelSmsMsgFilter.dll", MIVREL_SMS_FILTER_LIBRARY } }));
        ASSERT_TRUE(RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1));
        ASSERT_TRUE(RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1));
        ASSERT_EQ(ComHost({ "register" })["register"], "0x00000000");
    }

    void TearDown() override { StopDaemon(); }

    // Asks a running stand-in to end (connection type 0x7F).
    static void StopDaemon()
    {
        const std::string published
            = platform::win::ToUtf8(Setting(kSettingsKeyPath, u"MivrelDaemon"));
        const auto colon = published.find(':');
        if (colon == std::string::npos)
            return;
        WSADATA data {};
        WSAStartup(0x0202, &data);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<USHORT>(std::stoi(published.substr(colon + 1))));
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const char stop[2] = { 0x7F, 0 };
            send(s, stop, 2, 0);
        }
        closesocket(s);
    }

    TestDeviceRoot m_root;
};

// SetUp has registered the library already, so the register call in the body is the second one.
TEST_F(SmsFilterDevice, RegisteringTwiceAndUnregisteringLeaveExactlyTheRuleKeys)
{
    EXPECT_EQ(ComHost({ "register" })["register"], "0x00000000");
    // Tree lists a key by its path and a value as "path: name = data". The default value has no
    // name, which leaves the two blanks before the equals sign.
    const std::vector<std::string> classTree {
        "CLSID\\{D4A11236-895F-4115-8E43-08A424851F7F}",
        "CLSID\\{D4A11236-895F-4115-8E43-08A424851F7F}\\InProcServer32",
        "CLSID\\{D4A11236-895F-4115-8E43-08A424851F7F}\\InProcServer32:  = "
        "MivrelSmsMsgFilter.dll",
    };
    EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, kClassKey), classTree);
    const std::vector<std::string> rules {
        "Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules",
        "Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules: {D4A11236-895F-4115-8E43-08A424851F7F} = "
        "dword:1",
    };
    EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, kRulesKey), rules);

    EXPECT_EQ(ComHost({ "unregister" })["unregister"], "0x00000000");
    EXPECT_TRUE(Tree(HKEY_CLASSES_ROOT, kClassKey).empty());
    // Unregistering takes the class's value out of the Rules key but leaves the key itself, unlike
    // the class key, which goes with its subkey.
    EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, kRulesKey),
        std::vector<std::string> { "Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules" });
    // Nothing left to take away: the class key's deletion fails.
    EXPECT_EQ(ComHost({ "unregister" })["unregister"], "0x80004005");
}

TEST_F(SmsFilterDevice, WithTheDaemonAbsentTheSmsPassesAndTheDaemonIsStarted)
{
    auto run = ComHost({ "sms", "--time", kTakenFileTime });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["initialize"], "0x00000000");
    EXPECT_EQ(run["access"], "2");
    EXPECT_EQ(run["process"], "0x00000000");
    EXPECT_EQ(run["handled"], "0");
    EXPECT_EQ(run["deleted"], "0");
    // The library may not go while its factory or its rule client lives, and may after.
    EXPECT_EQ(run["unload-with-factory"], "0x00000001");
    EXPECT_EQ(run["unload-with-object"], "0x00000001");
    EXPECT_EQ(run["unload"], "0x00000000");
    EXPECT_EQ(run["held"], "0");

    EXPECT_FALSE(Setting(kSettingsKeyPath, u"MivrelDaemon").empty());
    ScopedHandle started(OpenEventW(SYNCHRONIZE, FALSE, u"MivrelDaemonStartedEvent"));
    EXPECT_TRUE(started != nullptr) << "the daemon does not run";
    EXPECT_NE(TraceFile(m_root).find("Daemon didn't exist before, so ByPass this message"),
        std::string::npos);
}

// The daemon runs (the first SMS started it) and the test sets its event.
class SmsFilterWithDaemon : public SmsFilterDevice {
protected:
    void SetUp() override
    {
        SmsFilterDevice::SetUp();
        // This SMS finds no daemon, so it passes and the filter never asks about it;
        // AskedTimeStamps is still empty when a test begins.
        ASSERT_EQ(ComHost({ "sms", "--time", kOtherFileTime })["handled"], "0");
        ASSERT_TRUE(RegUtil::SetString(
            HKEY_CURRENT_USER, kTestKey, u"TakenTimeStamps", u"1 1235915107250 7", 1));
        // Manual-reset and initially unset: once a test sets it, it stays set until someone resets
        // it. A test can thus tell whether the filter did.
        m_event.reset(
            new ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, u"MivrelOnlySmsMsgEvent")));
    }

    // Empty until SetUp fills it. The handle keeps the named event alive between the tool runs,
    // which are other processes.
    std::unique_ptr<ScopedHandle> m_event;
};

TEST_F(SmsFilterWithDaemon, AnSmsTheDaemonTookIsDeletedFromTheInbox)
{
    // Set before the SMS is sent, so the filter's wait ends at once.
    ASSERT_TRUE(SetEvent(*m_event));
    auto run = ComHost({ "sms", "--time", kTakenFileTime });
    EXPECT_EQ(run["process"], "0x00000000");
    EXPECT_EQ(run["event"], "8");
    EXPECT_EQ(run["handled"], "2");
    EXPECT_EQ(run["deleted"], "1");
    EXPECT_EQ(run["held"], "0");
    EXPECT_EQ(platform::win::ToUtf8(Setting(kTestKey, u"AskedTimeStamps")),
        std::string(kTakenJavaTime) + " ");
    // struct.pack('<BBq', 2, 6, 1235915107250) in python.
    EXPECT_EQ(platform::win::ToUtf8(Setting(kTestKey, u"AskedRequests")), "0206b2eb47c21f010000 ");
    // The filter consumed the daemon's notification.
    EXPECT_EQ(WaitForSingleObject(*m_event, 0), WAIT_TIMEOUT);
    const std::string trace = TraceFile(m_root);
    EXPECT_NE(trace.find("TimeStamp= 2009-03-01, 13:45:07.250"), std::string::npos);
    EXPECT_NE(trace.find(std::string("JavaTimeStamp= ") + kTakenJavaTime), std::string::npos);
    EXPECT_NE(trace.find("SmsCheckMivrelOnlyMsgByTimeStamp() returns 1"), std::string::npos);
}

TEST_F(SmsFilterWithDaemon, AnOrdinarySmsPassesOnToTheInbox)
{
    ASSERT_TRUE(SetEvent(*m_event));
    auto run = ComHost({ "sms", "--time", kOtherFileTime });
    EXPECT_EQ(run["event"], "0");
    EXPECT_EQ(run["handled"], "0");
    EXPECT_EQ(run["deleted"], "0");
    EXPECT_NE(TraceFile(m_root).find(" a 'normal' message, pass it on"), std::string::npos);
}

TEST_F(SmsFilterWithDaemon, WithoutTheDaemonsWordIn3000MsTheSmsPassesWithTheWarning)
{
    auto run = ComHost({ "sms", "--time", kTakenFileTime });
    EXPECT_EQ(run["handled"], "0");
    EXPECT_EQ(run["deleted"], "0");
    EXPECT_NE(TraceFile(m_root).find("Warning: daemon couldn't check out this message in time"),
        std::string::npos);
    EXPECT_TRUE(Setting(kTestKey, u"AskedTimeStamps").empty());
}

// Every failure passes the SMS on, with the answer set whatever the Inbox left in it.
TEST_F(SmsFilterWithDaemon, AFailingStepPassesTheSmsOn)
{
    // Each option makes one step fail in the tool. The texts are searched for literally, so they
    // must keep the library's spelling, and they differ so that an earlier round's entry can't
    // satisfy a later one.
    const struct {
        const char* option;
        const char* trace;
    } cases[] = {
        { "--unknown-message", "Unable to get the message!" },
        { "--no-time", "Couldn't get the sender's delevery time!" },
        { "--fail-folder", "Couldn't get the folder!" },
        { "--fail-delete", "Couldn't delete messages!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_TRUE(SetEvent(*m_event));
        auto run = ComHost({ "sms", "--time", kTakenFileTime, c.option });
        EXPECT_EQ(run["process"], "0x00000000");
        EXPECT_EQ(run["handled"], "0");
        EXPECT_EQ(run["event"], "0");
        EXPECT_EQ(run["deleted"], "0");
        EXPECT_EQ(run["held"], "0");
        EXPECT_NE(TraceFile(m_root).find(c.trace), std::string::npos);
        // The event is manual-reset and the round does not check whether the filter reset it, so
        // the loop clears it itself.
        ResetEvent(*m_event);
    }
}

} // namespace

namespace {

// The class object and the rule client answer only what they serve, and the library stays
// loaded while a lock or an object of it lives.
TEST(SmsFilterExports, AnswerOnlyWhatTheyServe)
{
    TestDeviceRoot root;
    // The child returns the text of its failure; an empty string means that each check held.
    const std::string failed = comtest::RunInChild(
        [] {
            const CLSID clsid = { 0xD4A11236, 0x895F, 0x4115,
                { 0x8E, 0x43, 0x08, 0xA4, 0x24, 0x85, 0x1F, 0x7F } };
            platform::com::InprocServer server;
            CHECK_IN_CHILD(server.Load(MIVREL_SMS_FILTER_LIBRARY) == S_OK);
            void* object = &object;
            // IID_IUnknown serves here as a class id that the library does not know.
            CHECK_IN_CHILD(server.GetClassObject(IID_IUnknown, IID_IClassFactory, &object)
                == CLASS_E_CLASSNOTAVAILABLE);
            IClassFactory* factory = nullptr;
            CHECK_IN_CHILD(
                server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                == S_OK);
            CHECK_IN_CHILD(factory->QueryInterface(IID_IMailRuleClient, &object) == E_NOINTERFACE);
            CHECK_IN_CHILD(factory->QueryInterface(IID_IUnknown, nullptr) == E_INVALIDARG);
            // Any non-null outer object asks for aggregation; the factory itself is just a
            // convenient one.
            CHECK_IN_CHILD(factory->CreateInstance(factory, IID_IMailRuleClient, &object)
                == CLASS_E_NOAGGREGATION);
            IMailRuleClient* client = nullptr;
            CHECK_IN_CHILD(factory->CreateInstance(
                               nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(&client))
                == S_OK);
            CHECK_IN_CHILD(client->QueryInterface(IID_IClassFactory, &object) == E_NOINTERFACE);
            // The lock is taken before both objects are released, so that afterwards nothing else
            // keeps the library loaded.
            CHECK_IN_CHILD(factory->LockServer(TRUE) == S_OK);
            client->Release();
            factory->Release();
            CHECK_IN_CHILD(server.CanUnloadNow() == S_FALSE); // the lock alone holds it
            // Unlocking needs a factory, and the first one is gone. That this new one can undo the
            // lock shows that the count belongs to the library, not to a factory.
            CHECK_IN_CHILD(
                server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                == S_OK);
            CHECK_IN_CHILD(factory->LockServer(FALSE) == S_OK);
            factory->Release();
            CHECK_IN_CHILD(server.CanUnloadNow() == S_OK);
            return 0;
        },
        root.Path());
    EXPECT_EQ(failed, "");
}

} // namespace
