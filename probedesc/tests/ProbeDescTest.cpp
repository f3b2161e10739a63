// The MIME filter as the browser loads it: mivrel-comhost opens probedesc.so, registers it, and
// runs one download from a file through the filter registered for the download's type.
#include "platform/com/InprocServer.h"
#include "platform/com/UrlMon.h"
#include "platform/com/tests/ComHostRun.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using comtest::RunComHost;
using comtest::Tree;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

constexpr const char* kClsid = "{000445BA-E077-4644-B5C2-B6B81025992A}";
// The types stand in name order because the registration test compares them, in this order, with a
// listing sorted by name.
const char* const kTypes[] = { "application/java-archive", "text/html", "text/jad", "text/plain",
    "text/vnd.sun.j2me.app-descriptor", "text/vnd.sun.j2me.app-descriptor; charset=utf-8" };

// register and unregister name the library; the other commands load what the registry names.
comtest::ComHostRun ComHost(std::vector<std::string> args)
{
    // The first argument must be present. The list is a copy, so the path can be inserted at index
    // 1: { "register" } becomes { "register", library path }.
    if (args[0] == "register" || args[0] == "unregister")
        args.insert(args.begin() + 1, MIVREL_PROBEDESC_LIBRARY);
    return RunComHost(MIVREL_COMHOST_TOOL, args);
}

// Reads in the test's own process what the filter wrote in the host's, so a value found here has
// reached the shared registry.
std::string RelativeUrl()
{
    std::u16string text;
    RegUtil::GetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"RelativeURL", text);
    return platform::win::ToUtf8(text);
}

// Joins the listings of the keys in a fixed order; a key that is absent adds no lines, as after
// unregistering. A default value has an empty name, which is why its line reads "key:  = text"
// with two spaces.
std::vector<std::string> Classes()
{
    std::vector<std::string> all;
    for (const char16_t* key : { u"Probedesc.ProbeDescPP.1", u"Probedesc.ProbeDescPP",
             u"CLSID\\{000445BA-E077-4644-B5C2-B6B81025992A}", u"PROTOCOLS",
             u"TypeLib\\{124ECB2F-1774-40fd-9755-747B8FBE7BA4}",
             u"TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}" }) {
        auto tree = Tree(HKEY_CLASSES_ROOT, key);
        all.insert(all.end(), tree.begin(), tree.end());
    }
    return all;
}

TEST(ProbeDescRegistration, TheTreeCoversTheSixTypesAndItsRemovalKeepsTheSharedKey)
{
    TestDeviceRoot root;
    // Another filter of the browser shares PROTOCOLS\Filter.
    ASSERT_TRUE(RegUtil::SetString(
        HKEY_CLASSES_ROOT, u"PROTOCOLS\\Filter\\text/x-other", u"CLSID", u"{other}", 1));
    // Registering twice must succeed and leave one tree, without doubled or stale entries.
    ASSERT_EQ(ComHost({ "register" })["register"], "0x00000000");
    ASSERT_EQ(ComHost({ "register" })["register"], "0x00000000");

    // The script's %MODULE% must come out as this path, both under InprocServer32 and under win32
    // in the type library.
    const std::string module = MIVREL_PROBEDESC_LIBRARY;
    const std::string cls = std::string("CLSID\\") + kClsid;
    // The order matters, since whole vectors are compared: a key comes first, then its values,
    // then its sub-keys by name.
    std::vector<std::string> expected {
        "Probedesc.ProbeDescPP.1",
        "Probedesc.ProbeDescPP.1:  = ProbeDescPP Class",
        "Probedesc.ProbeDescPP.1\\CLSID",
        "Probedesc.ProbeDescPP.1\\CLSID:  = " + std::string(kClsid),
        "Probedesc.ProbeDescPP",
        "Probedesc.ProbeDescPP:  = ProbeDescPP Class",
        "Probedesc.ProbeDescPP\\CLSID",
        "Probedesc.ProbeDescPP\\CLSID:  = " + std::string(kClsid),
        "Probedesc.ProbeDescPP\\CurVer",
        "Probedesc.ProbeDescPP\\CurVer:  = Probedesc.ProbeDescPP.1",
        cls,
        cls + ":  = ProbeDescPP Class",
        cls + "\\InprocServer32",
        cls + "\\InprocServer32:  = " + module,
        cls + "\\InprocServer32: ThreadingModel = Both",
        cls + "\\ProgID",
        cls + "\\ProgID:  = Probedesc.ProbeDescPP.1",
        cls + "\\Programmable",
        cls + "\\TypeLib",
        cls + "\\TypeLib:  = {53B95204-7D77-11D2-9F80-00104B107C96}",
        cls + "\\VersionIndependentProgID",
        cls + "\\VersionIndependentProgID:  = Probedesc.ProbeDescPP",
        "PROTOCOLS",
        "PROTOCOLS\\Filter",
    };
    // Each type adds three lines, the key, its default value and its CLSID, so the six types add
    // 18.
    for (const char* type : kTypes) {
        const std::string key = std::string("PROTOCOLS\\Filter\\") + type;
        expected.push_back(key);
        expected.push_back(key + ":  = ProbeDesc MIME Filter");
        expected.push_back(key + ": CLSID = " + kClsid);
    }
    // This key sorts after the text/vnd types, so it is appended after them. It was given a CLSID
    // but no default value, hence two lines and not three.
    const std::string other = "PROTOCOLS\\Filter\\text/x-other";
    expected.insert(expected.end(), { other, other + ": CLSID = {other}" });
    const std::string lib = "TypeLib\\{124ECB2F-1774-40fd-9755-747B8FBE7BA4}";
    expected.insert(expected.end(),
        { lib, lib + "\\1.0", lib + "\\1.0:  = Probedesc 1.0 Type Library", lib + "\\1.0\\0",
            lib + "\\1.0\\0\\win32", lib + "\\1.0\\0\\win32:  = " + module, lib + "\\1.0\\FLAGS",
            lib + "\\1.0\\FLAGS:  = 0", lib + "\\1.0\\HELPDIR",
            lib + "\\1.0\\HELPDIR:  = \\windows\\" });
    // The module's own type library, as the platform registers it.
    const std::string own = "TypeLib\\{53B95204-7D77-11D2-9F80-00104B107C96}";
    const std::string folder = module.substr(0, module.rfind('/') + 1);
    expected.insert(expected.end(),
        { own, own + "\\1.0", own + "\\1.0:  = probedesc", own + "\\1.0\\0",
            own + "\\1.0\\0\\win32", own + "\\1.0\\0\\win32:  = " + module, own + "\\1.0\\FLAGS",
            own + "\\1.0\\FLAGS:  = 0", own + "\\1.0\\HELPDIR",
            own + "\\1.0\\HELPDIR:  = " + folder });
    EXPECT_EQ(Classes(), expected);

    ASSERT_EQ(ComHost({ "unregister" })["unregister"], "0x00000000");
    // The two shared keys and the foreign filter must survive; the classes, the six types and both
    // type libraries must be gone.
    const std::vector<std::string> left {
        "PROTOCOLS",
        "PROTOCOLS\\Filter",
        other,
        other + ": CLSID = {other}",
    };
    EXPECT_EQ(Classes(), left);
}

// Registers the library in a temporary root and prepares one source file. Each test gets a fresh
// fixture, so no address recorded by one test is seen by another.
class ProbeDescDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The download command finds the library through the registry, so this must come first. A
        // fatal failure in SetUp makes the framework skip the test body.
        ASSERT_EQ(ComHost({ "register" })["register"], "0x00000000");
        // A descriptor and 40 KB of bytes of every value, so a lost or moved byte shows.
        m_source = m_root.FsPath("download.jad");
        std::ofstream out(m_source, std::ios::binary);
        out << "MIDlet-Name: Demo\r\nMIDlet-Jar-URL: demo.jar\r\n";
        // The cast keeps the low byte: i = 1 gives 7919 >> 3 = 989, stored as 0xDD, and i = 2
        // gives 1979, stored as 0xBB. The largest product, 39999 * 7919 = 316752081, still fits an
        // int.
        for (int i = 0; i < 40000; ++i)
            out.put(static_cast<char>((i * 7919) >> 3));
        // Closing flushes the stream; the host process reads this file while the fixture is still
        // alive.
        out.close();
        m_output = m_root.FsPath("received.jad");
    }

    static std::string Sha256(const std::string& path)
    {
        auto result = RunCommand({ "sha256sum", path });
        // The tool prints 64 hex digits followed by the file name. Cutting the name off lets files
        // with different paths compare equal.
        return result.output.substr(0, 64);
    }

    TestDeviceRoot m_root;
    std::string m_source;
    std::string m_output;
};

TEST_F(ProbeDescDownload, DataPassThroughUnchangedAndTheSinkHearsEveryReport)
{
    // The source has 45 bytes of text and 40000 of data. 333 does not divide 40045 (120 * 333 =
    // 39960, leaving 85), so a short last chunk is covered too.
    auto run = ComHost({ "download", m_source, m_output, "http://h/x.jad", "--chunk", "333" });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run["start"], "0x00000000");
    // 0x00000001 is S_FALSE, with which a protocol's Read reports the end of the data; it is not
    // an error.
    EXPECT_EQ(run["read"], "0x00000001");
    EXPECT_EQ(Sha256(m_output), Sha256(m_source));
    EXPECT_EQ(RelativeUrl(), "http://h/x.jad");

    // These are the results the reports returned through the filter, so S_OK shows that each one
    // reached a sink.
    EXPECT_EQ(run["switch"], "0x00000000");
    EXPECT_EQ(run["progress"], "0x00000000");
    EXPECT_EQ(run["data"], "0x00000000");
    EXPECT_EQ(run["result"], "0x00000000");
    std::vector<std::string> sinkCalls;
    std::vector<std::string> protocolCalls;
    for (const std::string& line : run.lines) {
        // rfind with position 0 is a prefix test. The prefixes are 10 and 14 characters long,
        // which gives the two substr offsets.
        if (line.rfind("sink-call=", 0) == 0)
            sinkCalls.push_back(line.substr(10));
        if (line.rfind("protocol-call=", 0) == 0)
            protocolCalls.push_back(line.substr(14));
    }
    const std::string bytes = run["bytes"];
    // The calls must arrive once, in order and with their arguments intact. The report made after
    // Terminate must be absent from this list.
    EXPECT_EQ(sinkCalls,
        (std::vector<std::string> { "Switch 7",
            "ReportProgress 13 text/vnd.sun.j2me.app-descriptor",
            "ReportData 4 " + bytes + " " + bytes, "ReportResult 00000000 0 done" }));
    // Both Terminate calls arrive because the filter keeps the protocol after the first. Suspend,
    // Resume, Seek and the lock calls are missing because the filter answers them itself.
    EXPECT_EQ(
        protocolCalls, (std::vector<std::string> { "Continue 0", "Terminate 0", "Terminate 0" }));

    // 0x80004001 is E_NOTIMPL.
    for (const char* call : { "suspend", "resume", "seek" })
        EXPECT_EQ(run[call], "0x80004001") << call;
    EXPECT_EQ(run["lock"], "0x00000000");
    EXPECT_EQ(run["unlock"], "0x00000000");
    // The sink went with the first Terminate: the second is harmless, a late report finds none.
    EXPECT_EQ(run["terminate"], "0x00000000");
    EXPECT_EQ(run["terminate-again"], "0x00000000");
    // 0x80004005 is E_FAIL, the filter's answer once its sink is gone.
    EXPECT_EQ(run["data-after-terminate"], "0x80004005");
    // Zero counts show that each reference the filter took was given back, including the protocol
    // it kept past Terminate.
    EXPECT_EQ(run["sink-refs"], "0");
    EXPECT_EQ(run["protocol-refs"], "0");
    EXPECT_EQ(run["bindinfo-refs"], "0");
    // The library must refuse to unload (S_FALSE) while a filter object lives and agree (S_OK)
    // once it has been released.
    EXPECT_EQ(run["unload-with-object"], "0x00000001");
    EXPECT_EQ(run["unload"], "0x00000000");
}

TEST_F(ProbeDescDownload, EveryStartRecordsTheAddressEvenARefusedOne)
{
    // The refused case expects 0x80070057, E_INVALIDARG. The address with a user part must be
    // stored verbatim.
    const struct {
        const char* type;
        const char* url;
        bool filterMode;
        const char* start;
    } cases[] = {
        { "text/plain", "http://h/page.txt", true, "0x00000000" },
        { "text/vnd.sun.j2me.app-descriptor", "http://h/refused.jad", false, "0x80070057" },
        { "application/java-archive", "http://user:token@h/a.jar", true, "0x00000000" },
    };
    // The cases share one registry, so each has its own address; a value left by the previous case
    // would not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<std::string> args { "download", m_source, m_output, c.url, "--type", c.type };
        if (!c.filterMode)
            args.push_back("--no-filter-mode");
        auto run = ComHost(args);
        EXPECT_EQ(run["start"], c.start);
        EXPECT_EQ(RelativeUrl(), c.url);
        EXPECT_EQ(run["unload"], "0x00000000");
    }
}

} // namespace

namespace {

using platform::com::ByteSourceProtocol;
using platform::com::RecordingSink;
using platform::com::UrlBindInfo;

// Before a start every call finds nothing to forward to; a start needs the protocol below; a
// second start lets go of what the first one held.
TEST(ProbeDescFilter, ForwardsOnlyWhatAStartGaveIt)
{
    TestDeviceRoot root;
    // The library is loaded in a child process, so its module and log stay apart from the test's
    // own. The lambda captures nothing and builds all it needs itself; an empty result means that
    // no check failed.
    const std::string failed = comtest::RunInChild(
        [] {
            const CLSID clsid = { 0x000445BA, 0xE077, 0x4644,
                { 0xB5, 0xC2, 0xB6, 0xB8, 0x10, 0x25, 0x99, 0x2A } };
            platform::com::InprocServer server;
            CHECK_IN_CHILD(server.Load(MIVREL_PROBEDESC_LIBRARY) == S_OK);
            void* object = &object;
            // IID_IUnknown is not a class id in the object map, so the lookup must fail.
            CHECK_IN_CHILD(server.GetClassObject(IID_IUnknown, IID_IClassFactory, &object)
                == CLASS_E_CLASSNOTAVAILABLE);
            IClassFactory* factory = nullptr;
            CHECK_IN_CHILD(
                server.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                == S_OK);
            // Passing an outer object, here the factory itself, asks for aggregation, which the
            // class refuses.
            CHECK_IN_CHILD(factory->CreateInstance(factory, IID_IInternetProtocol, &object)
                == CLASS_E_NOAGGREGATION);
            IInternetProtocol* filter = nullptr;
            CHECK_IN_CHILD(factory->CreateInstance(
                               nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter))
                == S_OK);
            factory->Release();
            CHECK_IN_CHILD(filter->QueryInterface(IID_IInternetBindInfo, &object) == E_NOINTERFACE);
            IInternetProtocolSink* up = nullptr;
            CHECK_IN_CHILD(
                filter->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&up))
                == S_OK);
            IInternetProtocolRoot* rootPart = nullptr;
            CHECK_IN_CHILD(
                up->QueryInterface(IID_IInternetProtocolRoot, reinterpret_cast<void**>(&rootPart))
                == S_OK);
            // Asking through the sink side must lead to the same root pointer as a direct cast
            // from the protocol side, although the two interfaces are separate bases of the
            // object.
            CHECK_IN_CHILD(static_cast<IInternetProtocolRoot*>(filter) == rootPart);
            rootPart->Release();

            char byte = 0;
            ULONG read = 0;
            // No start has been accepted yet, so both held pointers are null and calls in either
            // direction fail.
            CHECK_IN_CHILD(filter->Read(&byte, 1, &read) == E_FAIL);
            CHECK_IN_CHILD(filter->Continue(nullptr) == E_FAIL);
            CHECK_IN_CHILD(filter->Abort(E_ABORT, 0) == E_FAIL);
            CHECK_IN_CHILD(up->ReportData(0, 0, 0) == E_FAIL);

            // These objects live on the stack and their counts start at 0, so the filter has to
            // drop its references before the lambda returns.
            ByteSourceProtocol first({ 'a' });
            ByteSourceProtocol second({ 'b' });
            RecordingSink firstSink;
            RecordingSink secondSink;
            UrlBindInfo bindInfo(u"http://h/x.jad");
            // Two refusals follow: filter data without a protocol, then no filter data. Neither
            // may take a reference.
            PROTOCOLFILTERDATA none { sizeof(PROTOCOLFILTERDATA), nullptr, nullptr, nullptr, 0 };
            CHECK_IN_CHILD(filter->Start(u"text/jad", &firstSink, &bindInfo, PI_FILTER_MODE,
                               reinterpret_cast<HANDLE_PTR>(&none))
                == E_INVALIDARG);
            CHECK_IN_CHILD(filter->Start(u"text/jad", &firstSink, &bindInfo, PI_FILTER_MODE, 0)
                == E_INVALIDARG);
            PROTOCOLFILTERDATA data { sizeof(PROTOCOLFILTERDATA), &firstSink, &first, nullptr, 0 };
            CHECK_IN_CHILD(filter->Start(u"text/jad", &firstSink, &bindInfo, PI_FILTER_MODE,
                               reinterpret_cast<HANDLE_PTR>(&data))
                == S_OK);
            // Counts of exactly 1 show that the accepted start took one reference each and the
            // refused ones left none behind.
            CHECK_IN_CHILD(first.Refs() == 1 && firstSink.Refs() == 1);
            data.pProtocol = &second;
            CHECK_IN_CHILD(filter->Start(u"text/jad", &secondSink, &bindInfo, PI_FILTER_MODE,
                               reinterpret_cast<HANDLE_PTR>(&data))
                == S_OK);
            // The second start must have released both objects of the first, although no Terminate
            // came between them.
            CHECK_IN_CHILD(first.Refs() == 0 && firstSink.Refs() == 0);
            // The byte 'b' proves that reads now go to the second protocol; S_FALSE says its
            // single byte was the last.
            CHECK_IN_CHILD(filter->Read(&byte, 1, &read) == S_FALSE && byte == 'b');
            // The bind information is used during Start and not kept.
            CHECK_IN_CHILD(bindInfo.Refs() == 0);
            // This gives back the reference from QueryInterface. The object lives on through
            // filter, so the library must still refuse to unload.
            up->Release();
            CHECK_IN_CHILD(server.CanUnloadNow() == S_FALSE);
            filter->Release(); // the destructor lets go of a sink never terminated
            CHECK_IN_CHILD(second.Refs() == 0 && secondSink.Refs() == 0);
            CHECK_IN_CHILD(server.CanUnloadNow() == S_OK);
            return 0;
        },
        root.Path());
    EXPECT_EQ(failed, "");
}

} // namespace
