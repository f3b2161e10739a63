// The class-access, URL-checker and protocol registries, and the parts initialiser that fills
// them at every start, with the small functions they share.
#include "vmservices/mvClassAccess.h"

#include "platform/vm/Runtime.h"
#include "vmservices/mvParts.h"
#include "vmservices/mvVmCallback.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <string>

namespace services_core {
namespace {

// Each test starts a services core of its own and then empties the console record, so a later Take
// returns only what the test itself caused. Tests that compare against an empty string depend on
// this.
class Registries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        console_recorder::Take();
    }
    // The fatal text of the check, or "" when it returned.
    static std::string Check(const char* className)
    {
        // A refusal leaves the check by throwing RunExit, so it is caught here and turned into the
        // fatal text. A check that returns normally gives an empty string.
        try {
            mvInternalClassAccessRestriction_check(
                className, static_cast<int32_t>(std::strlen(className)));
        } catch (const platform::vm::RunExit&) {
            return platform::vm::testhooks::VmOutput();
        }
        return "";
    }
    ServicesCore m_core;
};

TEST_F(Registries, ApplicationClassesAreRefusedInInternalPackagesInEitherForm)
{
    const std::string refused = "Fatal error: Cannot use class in Mivrel internal package\n";
    EXPECT_EQ(Check("com/ostrel/cldc/io/X"), refused);
    // Check hands back the VM's output as a whole, so the earlier refusal is cleared before the
    // next comparison.
    platform::vm::testhooks::Reset();
    EXPECT_EQ(Check("com.ostrel.cldc.io.X"), refused);
    platform::vm::testhooks::Reset();
    // The package name has to match up to its separator: ostrelx shares only the leading letters
    // and is let through.
    EXPECT_EQ(Check("com/ostrelx/io/X"), "");
    EXPECT_EQ(Check("com/ostrel/cld"), "") << "shorter than the package";
    EXPECT_EQ(Check("com/mivrel/Thing"), "") << "not in the default list";

    // A null entry ends the list. Names are registered with dots yet also apply to class names
    // written with slashes.
    static const char* const kExtra[] = { "", "org.internal.", nullptr };
    mvInternalClassAccessRestriction_registerPackageNames(kExtra);
    EXPECT_EQ(Check("org/internal/A"), refused);
    platform::vm::testhooks::Reset();
    // Resetting drops the registered names but keeps the default list in force, as the next two
    // checks show.
    mvInternalClassAccessRestriction_reset();
    EXPECT_EQ(Check("org/internal/A"), "");
    EXPECT_EQ(Check("com/ostrel/cldc/A"), refused) << "the default list is back";
}

TEST_F(Registries, RegisteringAJavaPackageLeavesTheRun)
{
    static const char* const kJava[] = { "java.lang.", nullptr };
    // Unlike a refused class, this does not throw: the call returns with an exit requested and
    // code -1, so the test can go on and see that java/lang/String is still allowed.
    mvInternalClassAccessRestriction_registerPackageNames(kJava);
    EXPECT_TRUE(platform::vm::ExitRequested());
    EXPECT_EQ(platform::vm::ExitCode(), -1);
    EXPECT_EQ(console_recorder::Take(),
        "mvInternalClassAccessRestriction_registerPackageNames(): java/ cannot be registered.\n");
    EXPECT_EQ(Check("java/lang/String"), "");
}

TEST_F(Registries, SystemClassesByPrefixSourceAndRegisteredLists)
{
    struct Case {
        const char* name;
        const char* source;
        int32_t system;
    };
    static const char* const kListed[] = { "org.vendor.", nullptr };
    mvClassLoader_registerSystemPackages(kListed);
    // Both the name and the source decide. The same java/lang/Object is a system class from
    // /app.jar but not from /sys.jar. Prefixes include the separator, so javaxyz and org/vendorx
    // do not match.
    for (Case c :
        { Case { "java/lang/Object", "/app.jar", 1 }, Case { "java/lang/Object", "/sys.jar", 0 },
            Case { "javaxyz/A", "/app.jar", 0 }, Case { "javax/microedition/A", "/app.jar", 1 },
            Case { "com/mivrel/A", "/app.jar", 1 }, Case { "org/vendor/A", "/app.jar", 1 },
            Case { "org/vendorx/A", "/app.jar", 0 }, Case { "Main", "/app.jar", 0 } })
        EXPECT_EQ(mvClassLoader_isSystemClass(c.name, c.source), c.system) << c.name;
    mvClassLoader_resetSystemPackages();
    EXPECT_EQ(mvClassLoader_isSystemClass("org/vendor/A", "/app.jar"), 0);
    // The same list takes a new place each time it is registered, so repeating it fills the table.
    // The reset above left the table empty, which lets exactly the maximum fit before the next
    // call asks for an exit.
    for (int32_t i = 0; i < kMvSystemPackageLists; ++i)
        mvClassLoader_registerSystemPackages(kListed);
    EXPECT_FALSE(platform::vm::ExitRequested());
    mvClassLoader_registerSystemPackages(kListed);
    EXPECT_EQ(platform::vm::ExitCode(), -1) << "a sixth list";
}

TEST_F(Registries, UrlCheckerNameIsReplacedWithAWarning)
{
    // Null is refused with a message and -1, and it leaves no name behind: the first valid
    // registration below prints no overwrite warning.
    EXPECT_EQ(mvURLChecker_registerClassName(nullptr), -1);
    EXPECT_EQ(console_recorder::Take(),
        "mvURLChecker: Invalid parameter passed to mvURLChecker_registerClassName() - "
        "className is NULL.\n");
    EXPECT_EQ(mvURLChecker_registerClassName("a.First"), 0);
    EXPECT_EQ(mvURLChecker_registerClassName("b.Second"), 0);
    EXPECT_EQ(console_recorder::Take(), "mvURLChecker: Overwrite b.Second with a.First.");
    EXPECT_STREQ(mvURLChecker_getClassName(), "b.Second");
    mvURLChecker_reset();
    EXPECT_EQ(mvURLChecker_getClassName(), nullptr);
}

TEST_F(Registries, ProtocolTableIsCaseBlindAndHoldsTwenty)
{
    EXPECT_EQ(mvGenericConnection("sms", "x.Sms"), 0);
    // A duplicate is refused rather than replaced, unlike the URL checker's name, so the lookup
    // below still finds x.Sms.
    EXPECT_EQ(mvGenericConnection("SMS", "x.Other"), -1);
    EXPECT_EQ(
        console_recorder::Take(), "mvGenericConnection: Error!! SMS is already registered.\n");
    EXPECT_STREQ(mvGenericConnection_getClassName("Sms"), "x.Sms");
    // Lookup compares whole names; a registered name that is merely the beginning of the request
    // does not match.
    EXPECT_EQ(mvGenericConnection_getClassName("smsx"), nullptr);
    // Static storage keeps the c_str pointers valid after the loop, whether or not the table
    // copies the text.
    static std::string names[20];
    // Starts at 1 because sms already holds one of the twenty places, so 19 more names fill the
    // table.
    for (int32_t i = 1; i < 20; ++i) {
        names[i] = "p" + std::to_string(i);
        EXPECT_EQ(mvGenericConnection(names[i].c_str(), "x.P"), 0);
    }
    EXPECT_EQ(mvGenericConnection("one.more", "x.P"), -1);
    EXPECT_EQ(console_recorder::Take(), "mvGenericConnection: Could not register. table is over.");
    mvGenericConnection_reset();
    EXPECT_EQ(mvGenericConnection_getClassName("sms"), nullptr);
    // The name refused by the full table is accepted after the reset, so the failure left nothing
    // behind.
    EXPECT_EQ(mvGenericConnection("one.more", "x.P"), 0);
}

TEST_F(Registries, PartsInitialiserRegistersEachPartOncePerStart)
{
    // The second pass repeats a start in the same process. Without the resets the initialiser
    // would meet its own earlier entries and print messages about them.
    for (int run = 0; run < 2; ++run) {
        // What the start's reset and variable initialisation do before each start.
        mvGenericConnection_reset();
        mvURLChecker_reset();
        mvClassLoader_resetSystemPackages();
        mvVmCallback_reset();
        EXPECT_EQ(mvParts_Initializer(), 0);
        EXPECT_EQ(console_recorder::Take(), "") << "nothing registered twice in run " << run;
    }
    struct Row {
        const char* protocol;
        const char* className;
    };
    for (Row r : { Row { "HTTP", "com.ostrel.cldc.io.j2me.http.HttpConnectionImpl" },
             Row { "https", "com.ostrel.cldc.io.j2me.http.HttpsConnectionImpl" },
             Row { "resource", "com.mivrel.io.j2me.resource.Protocol" },
             Row { "socket", "com.ostrel.cldc.io.j2me.socket.SocketConnectionFactory" },
             Row { "datagram", "com.ostrel.cldc.io.j2me.udp.UDPConnectionImpl" },
             Row { "comm", "com.ostrel.cldc.io.j2me.comm.CommConnectionFactory" },
             Row { "ssl", "com.ostrel.cldc.io.j2me.securesocket.SecureConnectionImpl" },
             Row { "sms", "com.ostrel.cldc.wireless.messaging.SMSConnectionImpl" },
             Row { "cbs", "com.ostrel.cldc.wireless.messaging.CBSConnectionImpl" } })
        EXPECT_STREQ(mvGenericConnection_getClassName(r.protocol), r.className) << r.protocol;
    EXPECT_STREQ(mvURLChecker_getClassName(), "com.ostrel.cldc.io.MIDPURLChecker");
    // One callback after two passes shows that the reset removed the first pass's entry.
    ASSERT_EQ(mvVmCallback_count(), 1);
    const MvVmCallback* network = mvVmCallback_at(0);
    ASSERT_NE(network->onResumed, nullptr);
    // The handler passed below captures nothing, so the counter it raises has to be static.
    static int timerResumes = 0; // the natives' timers hear the network part's resume
    mvParts_setTimerResumeHandler([] { ++timerResumes; });
    network->onResumed();
    // Clearing the handler must make a resume harmless rather than a call through null. The count
    // stays at 1, and no handler is left for later tests.
    mvParts_setTimerResumeHandler(nullptr);
    network->onResumed();
    EXPECT_EQ(timerResumes, 1);
    EXPECT_EQ(network->onStarted, nullptr);
    EXPECT_EQ(network->onSuspended, nullptr);
    EXPECT_EQ(network->onStopped, nullptr);
    EXPECT_EQ(mvClassLoader_isSystemClass("Main", "/app.jar"), 0) << "the network list is empty";
}

// The list is filled with a, b, a so that removing a by value shows which of the two goes. What
// remains is b, a, and popping from the end gives a and then b.
TEST_F(Registries, ObjectListRemovesTheFirstHolderAndPopsFromTheEnd)
{
    MvFileList list;
    mvFileList_init(&list);
    EXPECT_EQ(mvFileList_popLast(&list), nullptr);
    int a = 0, b = 0;
    for (void* object : { static_cast<void*>(&a), static_cast<void*>(&b), static_cast<void*>(&a) })
        ASSERT_EQ(mvFileList_add(&list, object), 0);
    EXPECT_EQ(mvFileList_remove(&list, &a), &a);
    EXPECT_EQ(list.first->object, &b) << "the first node holding it went";
    // Removing an object the list does not hold returns null and leaves the nodes alone, as the
    // pops below confirm.
    EXPECT_EQ(mvFileList_remove(&list, nullptr), nullptr);
    EXPECT_EQ(mvFileList_popLast(&list), &a);
    EXPECT_EQ(mvFileList_popLast(&list), &b);
    // Both ends must be null once the last node goes; a stale end pointer would refer to a removed
    // node.
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

// Decoding gives a success flag, not a length, and sets U+FFFD on failure. The refused inputs are
// an overlong zero (C0 80), a surrogate (ED A0 80), a truncated sequence, a four-byte character, a
// lone continuation byte and E0 9F BF, which is an overlong U+07FF.
TEST(SharedSteps, Utf8CharactersOneAtATime)
{
    struct Decode {
        std::vector<uint8_t> bytes;
        uint32_t code;
        int32_t ok;
    };
    for (const Decode& d : { Decode { { 0x41 }, 0x41, 1 }, Decode { { 0xc0, 0x80 }, 0xfffd, 0 },
             Decode { { 0xc3, 0xa9 }, 0xe9, 1 }, Decode { { 0xe2, 0x82, 0xac }, 0x20ac, 1 },
             Decode { { 0xed, 0xa0, 0x80 }, 0xfffd, 0 }, Decode { { 0xe2, 0x82 }, 0xfffd, 0 },
             Decode { { 0xf0, 0x9f, 0x98, 0x80 }, 0xfffd, 0 }, Decode { { 0x80 }, 0xfffd, 0 },
             Decode { { 0xe0, 0x9f, 0xbf }, 0xfffd, 0 } }) {
        uint32_t code = 0;
        EXPECT_EQ(
            mvUtf8_decodeChar(d.bytes.data(), static_cast<int32_t>(d.bytes.size()), &code), d.ok);
        EXPECT_EQ(code, d.code);
    }
    uint8_t out[4] = {};
    EXPECT_EQ(mvUtf8_encodeChar(0x41, out, 3), -1) << "room below 4, whatever the length";
    EXPECT_EQ(mvUtf8_encodeChar(0x41, out, 4), 1);
    EXPECT_EQ(mvUtf8_encodeChar(0x7ff, out, 4), 2);
    // 0x7FF is the largest two-byte character: its top five bits are all set, giving 0xC0 | 0x1F =
    // 0xDF.
    EXPECT_EQ(out[0], 0xdf);
    // A surrogate yields 0 bytes, distinct from the -1 for too little room, so a caller can tell
    // the two apart.
    EXPECT_EQ(mvUtf8_encodeChar(0xd800, out, 4), 0);
    EXPECT_EQ(mvUtf8_encodeChar(0x20ac, out, 4), 3);
    EXPECT_EQ((std::vector<uint8_t> { out, out + 3 }), (std::vector<uint8_t> { 0xe2, 0x82, 0xac }));
}

TEST(SharedSteps, CaseBlindComparisonMapsOnlyTheSmallLetters)
{
    EXPECT_EQ(mvString_compareIgnoreCase("http", "HTTP"), 0);
    // When one string is a prefix of the other, the shorter one sorts first.
    EXPECT_LT(mvString_compareIgnoreCase("http", "https"), 0);
    EXPECT_GT(mvString_compareIgnoreCase("b", "A"), 0);
    EXPECT_NE(mvString_compareIgnoreCase("\xe9", "\xc9"), 0) << "no letters beyond a to z";
    // As a signed byte 0xC9 is -55, which is below any ASCII letter, so the order differs from
    // that of unsigned bytes.
    EXPECT_GT(mvString_compareIgnoreCase("a", "\xc9"), 0) << "bytes are signed";
}

} // namespace
} // namespace services_core
