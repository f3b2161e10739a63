/*
 * Installs, updates and removes small suites made on the spot and compares the index, the suite
 * files, the push table and the push registry with what each run should leave. The fixture Store
 * builds a device with an empty index and permission files, starts the suite store and holds the
 * JAR and descriptor that Make produces and Install hands over. Two callbacks record the progress
 * of each run in the Calls of the current Store and can cancel it. The later tests make file calls
 * fail, kill a child process in the middle of an installation or damage files, and then require a
 * whole old or new suite.
 */
#include "platform/win/FaultSwitch.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs_gfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_ota.h"
#include "qzc/src/qzms_push.h"
#include "qzc/src/tests/SuitePki.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

using namespace qzfstest;
using namespace suitepki;

namespace {

// The strings hold fields separated by '|'. For "index" the first is the line of page counts and
// each further one a suite, so a store with one suite gives two.
std::vector<std::string> Oracle(const std::string& what, const std::string& hostPath)
{
    return SuiteFilesOracle(what, hostPath);
}

// The loop variable is unsigned because a byte such as 0x89 would be negative as a signed char and
// index in front of the digits. That byte gives "89".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Lowest byte first: 0x12 becomes 12 00 00 00.
std::string U32(uint32_t v)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return bytes;
}

// Four protection domains (ids 0-3) of three permissions, each in a group of its own: {name,
// the group's default state, its interaction modes}, in the image's layout.
std::map<std::string, std::string> DomainFiles()
{
    struct Permission {
        const char* name;
        uint32_t defaultState, modes;
    };
    const Permission permissions[] = { { "javax.microedition.io.PushRegistry", 0x12, 0xF },
        { "javax.microedition.io.Connector.http", 0x2, 0xF }, { "never.Allowed", 0x10, 8 } };
    const char count = 3;
    // The braces make a string of four characters, zeros included. A literal would end at its
    // first zero.
    std::string adi = { count, count, 0, 0 };
    // Permission i gets its number in four bytes and then its group in one. Group and permission
    // numbers are equal because each permission has a group of its own.
    for (char i = 0; i < count; ++i)
        adi += U32(static_cast<uint32_t>(i)) + std::string(1, i);
    // One record of six words, 24 bytes, for each group. The whole file has 4 + 3 * 5 + 3 * 24 =
    // 91 bytes.
    for (const Permission& p : permissions)
        adi += U32(0) + U32(p.defaultState) + U32(p.modes) + U32(0) + U32(0) + U32(0);
    std::string offsets, body;
    for (const Permission& p : permissions) {
        // Offsets count from behind the leading number of strings, so the first string lies at 12,
        // after three offsets. Its 4 + 34 bytes put the second one at 50.
        offsets += U32(static_cast<uint32_t>(4 * count + body.size()));
        body += U32(static_cast<uint32_t>(std::strlen(p.name))) + p.name;
    }
    std::map<std::string, std::string> files
        = { { "midlet/permission/resource/en_US.dat", U32(3) + offsets + body } };
    // One byte of value 4, the number of domains. This is not the character "4".
    std::string list(1, 4);
    for (int d = 0; d < 4; ++d) {
        std::string name = "d" + std::to_string(d);
        files["midlet/permission/" + name + ".adi"] = adi;
        // Names take 256 bytes each, filled up with zeros. The padding has to come after the file
        // name above is built from the same string.
        name.resize(256, '\0');
        list += name;
    }
    files["midlet/permission/domains.idx"] = list;
    return files;
}

// The push registry's connections as the daemon reads them: "protocol:port" -> class.
std::map<std::string, std::string> Registered()
{
    std::vector<PushConnectionEntry> entries;
    PushRegistry::EnumerateConnections(entries);
    std::map<std::string, std::string> out;
    for (const auto& e : entries)
        out[WStringToUtf8String(e.protocol + u":" + e.port)] = WStringToUtf8String(e.midletClass);
    return out;
}

std::vector<QzmsPushEntry> PushTable()
{
    // The first call only counts. Results from 1024 up are the push table's error codes, so they
    // give an empty list here rather than a huge allocation.
    const int32_t n = qzms_push_list(QZMS_PUSH_LIST_ALL, 0, 0, nullptr, nullptr);
    std::vector<QzmsPushEntry> entries(n > 0 && n < 1024 ? static_cast<size_t>(n) : 0);
    if (!entries.empty())
        qzms_push_list(QZMS_PUSH_LIST_ALL, 0, 0, nullptr, entries.data());
    return entries;
}

// What the two callbacks were told, in order, and where OnInstall is to cancel. Store::Install
// clears the install list and the count of step 9 but leaves the check list and the cancel
// settings alone.
struct Calls {
    std::vector<std::vector<int32_t>> install;
    std::vector<std::pair<int32_t, int32_t>> check;
    int32_t cancelAtStep = -1; // the last call of this step answers 0
    int32_t stepNineCalls = 0;
    int32_t stepNineToCancel = 2; // the one after push registration
};
// Set by the constructor of Store, so the callbacks may run only while that Store exists.
Calls* g_calls = nullptr;

// Answers 1 each time, so the checks go on to their end. Tests look at the last pair recorded: (6,
// 6) for a check that passed, or -1 with the error.
int32_t OnCheck(int32_t kind, int32_t step, void*)
{
    g_calls->check.emplace_back(kind, step);
    return 1;
}

int32_t OnInstall(int32_t kind, int32_t step, int32_t id, InstallContext*)
{
    g_calls->install.push_back({ kind, step, id });
    // Step 9 can come twice in one installation, so it is counted and only the chosen call is
    // refused. With cancelAtStep 9 and stepNineToCancel 2 the first call falls through and answers
    // 1, and the second answers 0. The count goes up even when nothing is to be cancelled.
    if (kind == 10 && step == 9 && ++g_calls->stepNineCalls == g_calls->stepNineToCancel
        && g_calls->cancelAtStep == 9)
        return 0;
    // The whole chain of conditions decides between 0 and 1. Step 9 is left out because it was
    // settled above.
    return kind == 10 && step == g_calls->cancelAtStep && step != 9 ? 0 : 1;
}

// A started store with an empty index, a domain of three permissions and a suite "Game" made
// with zip, with its descriptor.
struct Store {
    Store()
    {
        // The callbacks need their target before the first installation can start.
        g_calls = &calls;
        std::string seed(4096, '\0');
        seed[10] = 1;
        auto files = DomainFiles();
        files["midlet/_suites.idx"] = seed;
        files["midlet/permission/CertificateTable.txt"]
            = CertificateTableFile("3\tTrusted\tO=Mivrel Test\n");
        // The files have to be in place before qzms_init. The checks are EXPECT because an ASSERT
        // returns from its function, which a constructor does not allow.
        EXPECT_EQ(fs.LoadOverlay(files), 0);
        EXPECT_EQ(qzms_init(0), 0);
    }
    // The destructor's body runs before the members are destroyed, so the store still finds its
    // file system when it closes.
    ~Store() { qzms_uninit(); }

    // The texts in extra go to the manifest and those in jadExtra to the descriptor. The JAR is
    // made between the two, because it contains the manifest and the descriptor states its size. A
    // test that changes the manifest or the JAR afterwards has to make the JAR again and correct
    // that size itself.
    void Make(
        const std::string& version, const std::string& extra = "", const std::string& jadExtra = "")
    {
        manifest = "MIDlet-Name: Game\nMIDlet-Version: " + version
            + "\nMIDlet-Vendor: Maker\nMIDlet-1: Game, /icon.png, game.Main\n"
              "MIDlet-2: Other, /other.png, game.Other\n"
              "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n"
            + extra;
        jar = MakeJar(fs.root.Path() + "/src",
            { { "META-INF/MANIFEST.MF", manifest }, { "icon.png", "\x89PNG icon" },
                { "other.png", "\x89PNG other" }, { "game/Main.class", "\xCA\xFE\xBA\xBE" } });
        jad = "MIDlet-Name: Game\nMIDlet-Version: " + version
            + "\nMIDlet-Vendor: Maker\nMIDlet-Jar-URL: app.jar\nMIDlet-Jar-Size: "
            + std::to_string(jar.size()) + "\nMIDlet-1: Game, /icon.png, game.Main\n"
            + "MIDlet-2: Other, /other.png, game.Other\n" + jadExtra;
    }

    // Runs one installation with both sources in memory and returns its status. The sources point
    // into jad and jar, so neither string may change between the setup and the end of the run.
    int32_t Install(int32_t keepData = 0)
    {
        InstallSource jadSource { kInstallSourceMemory, {},
            reinterpret_cast<const uint8_t*>(jad.data()), static_cast<int32_t>(jad.size()) };
        InstallSource jarSource { kInstallSourceMemory, {},
            reinterpret_cast<const uint8_t*>(jar.data()), static_cast<int32_t>(jar.size()) };
        qzms_ota_setup(0, &jadSource, "http://127.0.0.1/dir/app.jad", &jarSource, keepData, &info,
            OnCheck, OnInstall, 0);
        // Cleared just before the run, so the list holds this installation only and its last entry
        // is the outcome.
        calls.install.clear();
        calls.stepNineCalls = 0;
        qzms_ota_installInternal();
        if (calls.install.empty())
            return -1;
        const auto& last = calls.install.back();
        // A final kind of 10 means success. After a failure the second number is the status, as in
        // { -1, QZMS_OTA_CANCELLED, -1 }.
        return last[0] == 10 ? QZMS_OTA_SUCCESS : last[1];
    }

    std::string Host(const std::string& name) const
    {
        return fs.root.FsPath("Storage/X/java/" + name);
    }
    // Every file of the store, byte for byte.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        // Only the directory itself is listed, without descending. That covers the index, the
        // suites' files, the push table, the journal and leftovers alike.
        for (const auto& e : std::filesystem::directory_iterator(Host("")))
            files[e.path().filename().string()] = ReadHost(e.path().string());
        return files;
    }

    FileSystem fs;
    Calls calls;
    InstallInfo info {};
    std::string manifest, jar, jad;
};

} // namespace

// Installs the descriptor and JAR of the two host files named, in the device of the parent.
MIVREL_TEST_CHILD(install_suite)
{
    // The child has no fixture and brings up the layers itself: the roots first, then the file
    // calls, the overlay and at last the store, which reads through all of them.
    InitGfsPhysicalRoots();
    qzfs_init();
    // The return values 2 and 3 tell a failed start from a failed installation. Both differ from
    // the 137 that the parent expects of a killed child.
    if (kjava_fs_romExtFile_init(kOverlayPath) != 0 || qzms_init(0) != 0)
        return 2;
    const std::string jad = ReadHost(args.at(0));
    const std::string jar = ReadHost(args.at(1));
    InstallSource jadSource { kInstallSourceMemory, {},
        reinterpret_cast<const uint8_t*>(jad.data()), static_cast<int32_t>(jad.size()) };
    InstallSource jarSource { kInstallSourceMemory, {},
        reinterpret_cast<const uint8_t*>(jar.data()), static_cast<int32_t>(jar.size()) };
    InstallInfo info {};
    // There are no callbacks here, so the outcome is read from qzms_getLastError.
    qzms_ota_setup(
        0, &jadSource, "http://127.0.0.1/app.jad", &jarSource, 0, &info, nullptr, nullptr, 0);
    qzms_ota_installInternal();
    return qzms_getLastError() == QZMS_OTA_SUCCESS ? 0 : 3;
}

TEST(Install, AnUnsignedSuiteGetsItsRecordFilesJarAndPushEntries)
{
    Store s;
    s.Make("1.0.1", "MIDlet-Icon: /icon.png\n",
        "MIDlet-Push-1: sms://:5000, game.Other, *\nMIDlet-Permissions: "
        "javax.microedition.io.PushRegistry\nCTC-Delete-Permit: FALSE\n");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    const int32_t id = s.calls.install.back()[2];
    EXPECT_EQ(id, 0);
    // The first report carries -1 because the suite has no id yet. The last one has the id it was
    // given.
    EXPECT_EQ(s.calls.install.front(), (std::vector<int32_t> { 10, 0, -1 }));
    EXPECT_EQ(qzms_getLastError(), QZMS_OTA_SUCCESS);

    const auto index = Oracle("index", s.Host("suites.idx"));
    ASSERT_EQ(index.size(), 2u);
    // Cuts the line at the first separator behind the start of the path, so the fields that follow
    // it are not compared.
    EXPECT_EQ(index[1].substr(0, index[1].find('|', index[1].find("gfs://java/"))),
        "0|Game|Maker|1.0.1|gfs://java/");
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(id, &record), 0);
    EXPECT_EQ(record.midletCount, 2);
    EXPECT_EQ(record.jarSize, static_cast<int32_t>(s.jar.size()));
    // This follows from "CTC-Delete-Permit: FALSE" in the descriptor.
    EXPECT_EQ(record.deletionRefused, 1);
    EXPECT_EQ(record.domainId, 0);

    EXPECT_EQ(ReadHost(s.Host("0.jar")), s.jar);
    const auto jdx = Oracle("jdx", s.Host("0.jdx"));
    ASSERT_EQ(jdx.size(), 3u);
    EXPECT_EQ(jdx[0],
        "gfs://java/0.jar|http://127.0.0.1/dir/app.jad|00000000000000000000000000000000|Unkn|"
            + std::to_string(s.jad.size()) + "|" + std::to_string(s.jar.size()) + "|1.0.1|2");
    EXPECT_EQ(jdx[2], "game.Other|Other|/other.png");

    // The expected manifest comes from the unzip program, so it does not depend on the installer's
    // own JAR reader.
    const std::string unzipped = suitepki::Run(
        { "unzip", "-p", s.fs.root.Path() + "/src/app.jar", "META-INF/MANIFEST.MF" });
    const auto raw = Oracle("raw", s.Host("0.raw"));
    ASSERT_EQ(raw.size(), 5u);
    EXPECT_EQ(raw[0].substr(0, 21), "META-INF/MANIFEST.MF|");
    EXPECT_EQ(raw[0].substr(raw[0].rfind('|') + 1), Hex(unzipped));
    EXPECT_EQ(raw[1].substr(raw[1].rfind('|') + 1), Hex(s.jad));
    // Item 2 is the suite's icon and item 4 that of the second MIDlet.
    EXPECT_EQ(raw[2].substr(0, 10), "/icon.png|");
    EXPECT_EQ(raw[2].substr(raw[2].rfind('|') + 1), Hex("\x89PNG icon"));
    EXPECT_EQ(raw[4].substr(raw[4].rfind('|') + 1), Hex("\x89PNG other"));
    // Domain 0, followed by the default states 0x12, 0x2 and 0x10 of DomainFiles in hex.
    EXPECT_EQ(Oracle("mss", s.Host("0.mss")), std::vector<std::string> { "0|12,2,10" });

    const auto table = PushTable();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[0].scheme, "sms://:");
    EXPECT_EQ(table[0].port, 5000u);
    EXPECT_EQ(table[0].midletIndex, 1);
    std::u16string filter, suite, vendor, midletClass;
    ASSERT_EQ(PushRegistry::Query(u"sms", u"5000", filter, suite, vendor, midletClass), 0);
    EXPECT_EQ(suite, u"Game");
    EXPECT_EQ(vendor, u"Maker");
    EXPECT_EQ(midletClass, u"game.Other");
    // The temporary file of the installation must not outlive it.
    EXPECT_FALSE(std::filesystem::exists(s.Host("0_4.tmp")));
}

TEST(Install, AnUpdateInPlaceKeepsOrRemovesTheRecordStores)
{
    for (int32_t keep : { 1, 0 }) {
        SCOPED_TRACE(keep);
        Store s;
        s.Make("1.0.0");
        ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
        // Stands for data that the suite stored. Only an update that keeps data may leave it in
        // place.
        WriteHost(s.Host("0.rs1"), "records");
        // The destination network the user chose for the suite.
        SuiteDescriptorInfo header {};
        ASSERT_EQ(qzms_jdx_open(0), 0);
        qzms_jdx_getSuiteInfo(&header);
        // The value is just a mark. An update writes a new descriptor file, so finding 0xAB
        // afterwards shows that the field was carried over.
        header.destinationNetwork[0] = 0xAB;
        qzms_jdx_setSuiteInfo(&header);
        ASSERT_EQ(qzms_jdx_close(1), 0);
        s.Make("1.1.0");
        InstallSource jadSource { kInstallSourceMemory, {},
            reinterpret_cast<const uint8_t*>(s.jad.data()), static_cast<int32_t>(s.jad.size()) };
        // The check alone needs no JAR. It compares the descriptor with the suite already
        // installed.
        qzms_ota_setup(0, &jadSource, "http://127.0.0.1/dir/app.jad", nullptr, 0, &s.info, OnCheck,
            nullptr, 0);
        qzms_ota_checkDescriptor();
        EXPECT_EQ(s.calls.check.back(), std::make_pair(6, 6));
        EXPECT_EQ(s.info.installed, 1);
        // Negative because the installed 1.0.0 is older than the offered 1.1.0. An installed suite
        // that is newer gives 1.
        EXPECT_EQ(s.info.versionOrder, -1);
        // The descriptor names only "app.jar", which is resolved against the address that the
        // descriptor came from.
        EXPECT_STREQ(s.info.jarUrl, "http://127.0.0.1/dir/app.jar");

        ASSERT_EQ(s.Install(keep), QZMS_OTA_SUCCESS);
        // The update keeps the suite's id, so files named after it, such as 0.rs1, still belong to
        // it.
        EXPECT_EQ(s.calls.install.back()[2], 0);
        EXPECT_EQ(qzms_getSuiteCount(-1), 1);
        EXPECT_EQ(std::filesystem::exists(s.Host("0.rs1")), keep == 1);
        EXPECT_EQ(ReadHost(s.Host("0.jar")), s.jar);
        EXPECT_FALSE(std::filesystem::exists(s.Host("0.jar.old")));
        ASSERT_EQ(qzms_jdx_readHeader(0, &header), 0);
        EXPECT_EQ(header.destinationNetwork[0], 0xAB);
        EXPECT_EQ(header.versionMinor, 1u);
        EXPECT_TRUE(KeepDestinationOnUpdate());
        // Put back so that the second round does not start with the flag already set.
        SetKeepDestinationOnUpdate(false);
    }
}

TEST(Install, ASignedSuiteEarnsTheDomainOfItsRoot)
{
    Store s;
    Pki::Get();
    TrustRoots(s.fs.root.Path(), { "root" });
    s.Make("1.0.0");
    // The signature covers the bytes of the JAR, so it is made after Make. Adding lines to the
    // descriptor does not affect it.
    WriteHost(Pki::Get().Path("app.jar"), s.jar);
    s.jad += "MIDlet-Jar-RSA-SHA1: " + Pki::Get().Sign("signer", Pki::Get().Path("app.jar"))
        + "\nMIDlet-Certificate-1-1: " + Pki::Get().CertBase64("signer") + "\n";
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
    EXPECT_EQ(record.domainId, 3);
    // Unmarked permissions of a trusted domain get the highest mode their group allows.
    EXPECT_EQ(Oracle("mss", s.Host("0.mss")), std::vector<std::string> { "3|12,2,18" });
}

TEST(Install, ASignedSuitesDescriptorMayNotChangeWhatItsManifestSays)
{
    Pki::Get();
    struct Case {
        const char* what;
        std::string from, to;
    };
    for (const Case& c : {
             Case { "another MIDlet", "MIDlet-1: Game, /icon.png, game.Main",
                 "MIDlet-1: Evil, , app.Evil" },
             Case { "more permissions", "MIDlet-Permissions: javax.microedition.io.Connector.http",
                 "MIDlet-Permissions: javax.microedition.io.Connector.http, "
                 "javax.microedition.io.PushRegistry" },
         }) {
        SCOPED_TRACE(c.what);
        Store s;
        TrustRoots(s.fs.root.Path(), { "root" });
        s.Make("1.0.0", "MIDlet-Permissions: javax.microedition.io.Connector.http\n",
            "MIDlet-Permissions: javax.microedition.io.Connector.http\n");
        // Only the descriptor changes, after the JAR is complete. The signature over the JAR
        // therefore still holds, and the comparison with the signed manifest is what has to refuse
        // the suite.
        s.jad.replace(s.jad.find(c.from), c.from.size(), c.to);
        WriteHost(Pki::Get().Path("app.jar"), s.jar);
        s.jad += "MIDlet-Jar-RSA-SHA1: " + Pki::Get().Sign("signer", Pki::Get().Path("app.jar"))
            + "\nMIDlet-Certificate-1-1: " + Pki::Get().CertBase64("signer") + "\n";
        EXPECT_EQ(s.Install(), QZMS_OTA_ATTRIBUTE_MISMATCH);
        // No record may be left either, as the refused suite was new.
        EXPECT_EQ(qzms_getSuiteCount(-1), 0);
    }
}

TEST(Install, FailuresLeaveTheStoreAsItWas)
{
    // One installation of version 2.0.0 over a working 1.0.0: the lines added to its descriptor,
    // the status expected and, for the first two cases, the step to cancel.
    struct Case {
        const char* what;
        std::string jadExtra;
        int32_t status;
        int32_t cancelAt = -1;
    };
    for (const Case& c : {
             Case { "cancel at the last step", "", QZMS_OTA_CANCELLED, 9 },
             Case { "cancel at the settings", "", QZMS_OTA_CANCELLED, 8 },
             Case { "missing permission", "MIDlet-Permissions: no.Such\n", QZMS_OTA_PERMISSION },
             Case {
                 "denied permission", "MIDlet-Permissions: never.Allowed\n", QZMS_OTA_PERMISSION },
             Case { "socket push", "MIDlet-Push-1: socket://:5000, game.Main, *\n", QZMS_OTA_PUSH },
             Case { "second entry on the same port",
                 "MIDlet-Push-1: sms://:6000, game.Main, *\n"
                 "MIDlet-Push-2: sms://:6001, game.Main, *\n"
                 "MIDlet-Push-3: sms://:6001, game.Other, *\n",
                 QZMS_OTA_PUSH },
             Case { "bad signature", "MIDlet-Jar-RSA-SHA1: AAAA\n", QZMS_OTA_SIGNATURE },
             Case { "a filter no sender matches", "MIDlet-Push-1: sms://:5006, game.Main, abc\n",
                 QZMS_OTA_PUSH },
             Case { "no filter", "MIDlet-Push-1: sms://:5006, game.Main\n", QZMS_OTA_PUSH },
             Case { "a repeated attribute", "MIDlet-1: Second, , game.Other\n",
                 QZMS_OTA_INVALID_DESCRIPTOR },
         }) {
        SCOPED_TRACE(c.what);
        Store s;
        s.Make("1.0.0", "", "MIDlet-Push-1: sms://:5000, game.Main, *\n");
        ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
        // Taken after the first installation, so the comparison covers that suite's files as well
        // as the index and the push table.
        const auto before = s.Files();
        int64_t previous = 0;
        // The alarm belongs to the old suite, and the attempted update must not lose it. It is
        // checked through the registry, apart from the files.
        ASSERT_EQ(
            PushRegistry::SetAlarm(u"Game", u"Maker", u"game.Main", 4102444800000LL, previous), 0);
        const auto registered = Registered();
        ASSERT_EQ(registered.size(), 1u);
        // Except for the push cases, the new version declares no connection. The old port 5000
        // therefore has to come back from what was saved, not from the new descriptor.
        s.Make("2.0.0", "", c.jadExtra);
        s.calls.cancelAtStep = c.cancelAt;
        EXPECT_EQ(s.Install(), c.status);
        EXPECT_EQ(qzms_getLastError(), c.status);
        // Comparing one file at a time names the one that differs, and a new file is compared with
        // "(none)". The size check after the loop catches files that have disappeared.
        for (const auto& [name, bytes] : s.Files())
            EXPECT_EQ(bytes, before.count(name) ? before.at(name) : "(none)") << name;
        EXPECT_EQ(s.Files().size(), before.size());
        // The old suite's registration is back, and nothing of the new one is left; the push
        // table is among the files compared.
        EXPECT_EQ(Registered(), registered);
        std::vector<PushAlarmEntry> alarms;
        PushRegistry::EnumerateAlarms(alarms);
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0].timeMs, 4102444800000LL);
        SuiteRecord record {};
        ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
        EXPECT_STREQ(record.version, "1.0.0");
    }
}

TEST(Install, AJadWhoseJarSizeDiffersFailsAndANewSuiteLeavesNothing)
{
    Store s;
    const auto before = s.Files();
    s.Make("1.0.0");
    // The label is 17 characters long, so this replaces the first digit of the size and the stated
    // size no longer matches the JAR.
    s.jad.replace(s.jad.find("MIDlet-Jar-Size: ") + 17, 1, "9");
    EXPECT_EQ(s.Install(), QZMS_OTA_JAR_SIZE);
    EXPECT_EQ(s.Files(), before);
    EXPECT_EQ(qzms_getSuiteCount(-1), 0);
}

TEST(Install, RemovingASuiteWithdrawsItsPushConnectionsAndAlarms)
{
    Store s;
    s.Make("1.0.0", "", "MIDlet-Push-1: sms://:5000, game.Main, *\n");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    int64_t previous = 0;
    ASSERT_EQ(
        PushRegistry::SetAlarm(u"Game", u"Maker", u"game.Main", 4102444800000LL, previous), 0);
    // The deletion has to reach both the registry, with connection and alarm, and the table in the
    // file.
    ASSERT_EQ(qzms_deleteSuite(0), 0);
    EXPECT_TRUE(Registered().empty());
    EXPECT_TRUE(PushTable().empty());
    std::vector<PushAlarmEntry> alarms;
    PushRegistry::EnumerateAlarms(alarms);
    EXPECT_TRUE(alarms.empty());
    // The port is free again.
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    EXPECT_EQ(Registered().size(), 1u);
}

TEST(Install, AnIconLargerThanAHandsetShowsIsNotKept)
{
    Store s;
    s.Make("1.0.0", "MIDlet-Icon: /icon.png\n");
    // Puts in another JAR and rewrites the whole number behind the label, up to the end of the
    // line, because the new size may have more digits.
    auto install = [&](const std::string& jar) {
        s.jar = jar;
        const size_t at = s.jad.find("MIDlet-Jar-Size: ") + 17;
        s.jad.replace(at, s.jad.find('\n', at) - at, std::to_string(s.jar.size()));
        return s.Install();
    };
    // An icon that inflates to 16 MiB.
    const std::string bomb = MakeJar(s.fs.root.Path() + "/bomb",
        { { "META-INF/MANIFEST.MF", s.manifest }, { "icon.png", std::string(16 << 20, '\0') },
            { "other.png", "\x89PNG other" } });
    ASSERT_LT(bomb.size(), 100000u);
    ASSERT_EQ(install(bomb), QZMS_OTA_SUCCESS);
    // The icon is stored as empty and the installation goes on. The second MIDlet's icon keeps its
    // 10 bytes.
    EXPECT_EQ(qzms_getItemSize(0, 2), 0);
    EXPECT_EQ(qzms_getItemSize(0, 4), 10);
    EXPECT_LT(std::filesystem::file_size(s.Host("0.raw")), 20000u);
    // An icon whose central record claims 2 GiB.
    std::string liar = MakeJar(s.fs.root.Path() + "/liar",
        { { "META-INF/MANIFEST.MF", s.manifest }, { "icon.png", "\x89PNG icon" } });
    // Walks through the central directory records until it finds the one for "icon.png". In the
    // ZIP format the file name starts 46 bytes into such a record and the uncompressed size stands
    // at 24.
    size_t central = 0;
    do
        central = liar.find(std::string("PK\x01\x02", 4), central + 1);
    while (central != std::string::npos && liar.compare(central + 46, 8, "icon.png") != 0);
    ASSERT_NE(central, std::string::npos);
    // Little-endian 0x7FFFFFFF, that is 2147483647 bytes. The data itself stays small, so the
    // claim alone has to be enough to drop the icon.
    liar.replace(central + 24, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    ASSERT_EQ(install(liar), QZMS_OTA_SUCCESS);
    EXPECT_EQ(qzms_getItemSize(0, 2), 0);
}

TEST(Install, AFailedWriteOrRenameOfTheCommitIsUndone)
{
    using platform::win::FaultPoint;
    for (FaultPoint point : { FaultPoint::WriteFile, FaultPoint::MoveFile }) {
        Store s;
        s.Make("1.0.0");
        ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
        WriteHost(s.Host("0.rs1"), "records");
        const auto before = s.Files();
        s.Make("1.1.0", "MIDlet-Icon: /icon.png\n");
        int32_t n = 1;
        // Round n makes the nth call of this kind fail. When n exceeds the number of calls an
        // installation makes, nothing fails, the update succeeds and the loop ends.
        for (; n < 200; ++n) {
            SCOPED_TRACE(n);
            platform::win::ClearFaultsForTests();
            platform::win::SetFaultForTests(point, n, 112 /* ERROR_DISK_FULL */);
            const int32_t status = s.Install(1);
            // Cleared before the comparison, so that a fault still waiting cannot disturb the
            // checks or the next round.
            platform::win::ClearFaultsForTests();
            if (status == QZMS_OTA_SUCCESS)
                break;
            EXPECT_EQ(status, QZMS_OTA_OTHER);
            // The files are compared after each round, because the next round starts from them.
            ASSERT_EQ(s.Files(), before);
        }
        // Every write and rename of the installation was made to fail once.
        EXPECT_GT(n, point == FaultPoint::WriteFile ? 10 : 2);
        SuiteRecord record {};
        ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
        EXPECT_STREQ(record.version, "1.1.0");
        EXPECT_EQ(ReadHost(s.Host("0.rs1")), "records");
    }
}

TEST(Install, TheManifestCheckTakesAJarWithoutDescriptor)
{
    Store s;
    s.Make("1.2.0");
    InstallSource none { kInstallSourceNone, {}, nullptr, 0 };
    InstallSource jar { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(s.jar.data()),
        static_cast<int32_t>(s.jar.size()) };
    // An empty source takes the place of the descriptor, and everything is read from the manifest
    // in the JAR.
    qzms_ota_setup(0, &none, "", &jar, 0, &s.info, OnCheck, OnInstall, 0);
    qzms_ota_checkManifest();
    EXPECT_EQ(s.calls.check.back(), std::make_pair(6, 6));
    // The size is handed out as text, not as a number.
    EXPECT_STREQ(s.info.jarSize, std::to_string(s.jar.size()).c_str());
    // Installed without a descriptor: the permission check runs on the manifest alone.
    qzms_ota_installInternal();
    EXPECT_EQ(s.calls.install.back()[0], 10);

    s.Make("1.1.9");
    // Make has replaced s.jar, so the pointer and length taken before no longer describe it.
    jar = { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(s.jar.data()),
        static_cast<int32_t>(s.jar.size()) };
    qzms_ota_setup(0, &none, "", &jar, 0, &s.info, OnCheck, OnInstall, 0);
    qzms_ota_checkManifest();
    EXPECT_EQ(s.info.installed, 1);
    // Positive because the installed 1.2.0 is newer than the offered 1.1.9.
    EXPECT_EQ(s.info.versionOrder, 1);

    // Random bytes hardly compress, so the JAR itself stays above 2097152 bytes. The fixed seed
    // gives the same bytes in every run.
    std::string noise(2097152, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string big = MakeJar(s.fs.root.Path() + "/big",
        { { "META-INF/MANIFEST.MF", s.manifest }, { "noise.bin", noise } });
    ASSERT_GT(big.size(), 2097152u);
    jar = { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(big.data()),
        static_cast<int32_t>(big.size()) };
    qzms_ota_setup(0, &none, "", &jar, 0, &s.info, OnCheck, OnInstall, 0);
    qzms_ota_checkManifest();
    // A check that fails ends with kind -1 and the status, where a passing one ends with (6, 6).
    EXPECT_EQ(s.calls.check.back(), std::make_pair(-1, QZMS_OTA_NO_STORAGE));
}

TEST(Install, TheDescriptorCheckCountsDataSizeIn64Bits)
{
    Store s;
    s.Make("1.0.0");
    // Each line is added to a valid descriptor. QZMS_OTA_SUCCESS stands for a check that reaches
    // its last step, so a negative data size is accepted while a negative or unreadable JAR size
    // is not. A repeated data size is refused and neither value is picked.
    for (const auto& [extra, status] :
        std::vector<std::pair<std::string, int32_t>> {
            { "MIDlet-Data-Size: 2147483647\n", QZMS_OTA_NO_STORAGE },
            // Past 32 bits, as the record-store quota reads it; past 64 bits too.
            { "MIDlet-Data-Size: 99999999999\n", QZMS_OTA_NO_STORAGE },
            { "MIDlet-Data-Size: 99999999999999999999999\n", QZMS_OTA_NO_STORAGE },
            { "MIDlet-Data-Size: -5\n", QZMS_OTA_SUCCESS },
            { "MIDlet-Data-Size: 1\nMIDlet-Data-Size: 99999999999\n", QZMS_OTA_INVALID_DESCRIPTOR },
            { "MIDlet-Jar-Size: -1\n", QZMS_OTA_JAR_SIZE },
            { "MIDlet-Jar-Size: many\n", QZMS_OTA_JAR_SIZE },
        }) {
        SCOPED_TRACE(extra);
        std::string jad = s.jad;
        // The line that Make wrote is taken out first. With two sizes the descriptor would be
        // refused for the repetition and the value would not be tested.
        if (extra.starts_with("MIDlet-Jar-Size")) {
            const size_t at = jad.find("MIDlet-Jar-Size: ");
            jad.erase(at, jad.find('\n', at) + 1 - at);
        }
        jad += extra;
        InstallSource source { kInstallSourceMemory, {},
            reinterpret_cast<const uint8_t*>(jad.data()), static_cast<int32_t>(jad.size()) };
        qzms_ota_setup(
            0, &source, "http://h/dir/app.jad", nullptr, 0, &s.info, OnCheck, nullptr, 0);
        qzms_ota_checkDescriptor();
        // The second number of the last report is 6 at the end of a passing check and otherwise
        // the error itself.
        EXPECT_EQ(s.calls.check.back().second, status == QZMS_OTA_SUCCESS ? 6 : status);
    }
    std::string jad = s.jad;
    // The text replaced is 23 characters long. A leading slash still resolves within the
    // descriptor's directory, so the result contains "/dir/".
    jad.replace(jad.find("MIDlet-Jar-URL: app.jar"), 23, "MIDlet-Jar-URL: /app.jar");
    InstallSource source { kInstallSourceMemory, {}, reinterpret_cast<const uint8_t*>(jad.data()),
        static_cast<int32_t>(jad.size()) };
    qzms_ota_setup(0, &source, "http://h/dir/app.jad", nullptr, 0, &s.info, OnCheck, nullptr, 0);
    qzms_ota_checkDescriptor();
    EXPECT_STREQ(s.info.jarUrl, "http://h/dir/app.jar");
}

// Kills an installation at every file call in turn. What it left is then met by a new start of
// the store, or by a process whose store was started before (it installs another suite); each
// finds the old suite or the new one, whole, or none at all.
TEST(Install, AProcessKilledInTheMiddleLeavesAStoreTheNextStartCanUse)
{
    using platform::testsupport::ChildProcess;
    using platform::testsupport::ScopedEnvironment;
    // The kinds differ in what may be found afterwards. Only NewSuite may end without the suite,
    // and after Reinstall the version is the same whether the old or the new files survive.
    enum class Kind { NewSuite, Update, Reinstall };
    for (const Kind kind : { Kind::NewSuite, Kind::Update, Kind::Reinstall }) {
        SCOPED_TRACE(kind == Kind::NewSuite ? "new suite"
                : kind == Kind::Update      ? "update"
                                            : "reinstall of the same version");
        Store s;
        const std::string extra = "MIDlet-Icon: /icon.png\nMIDlet-Description: the second\n";
        s.Make("1.0.0");
        // The name is changed in both texts because descriptor and manifest have to agree. The JAR
        // then needs making again, and its new size goes into the descriptor.
        for (std::string* text : { &s.jad, &s.manifest })
            text->replace(text->find("MIDlet-Name: Game"), 17, "MIDlet-Name: Else");
        s.jar = MakeJar(s.fs.root.Path() + "/other", { { "META-INF/MANIFEST.MF", s.manifest } });
        const size_t at = s.jad.find("MIDlet-Jar-Size: ") + 17;
        s.jad.replace(at, s.jad.find('\n', at) - at, std::to_string(s.jar.size()));
        const std::string otherJad = s.jad, otherJar = s.jar;
        std::string oldJar, oldManifest;
        if (kind != Kind::NewSuite) {
            // Update starts from 1.0.0, Reinstall from 2.0.0 with the same manifest that the
            // second installation brings.
            s.Make(kind == Kind::Update ? "1.0.0" : "2.0.0", "MIDlet-Icon: /icon.png\n");
            if (kind == Kind::Reinstall)
                s.Make("2.0.0", extra);
            ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
            oldJar = s.jar;
            oldManifest = s.manifest;
        }
        // A JAR made again has the same size; its entries' times may differ.
        s.Make("2.0.0", extra);
        if (kind == Kind::Reinstall) {
            // With equal sizes, a recovery cannot tell the old JAR from the new one by its length.
            ASSERT_EQ(s.jar.size(), oldJar.size());
        }
        WriteHost(s.fs.root.Path() + "/in/app.jad", s.jad);
        WriteHost(s.fs.root.Path() + "/in/app.jar", s.jar);
        const auto before = s.Files();
        // Resets the store's directory to a saved state. Everything is removed first, or files
        // that are not in the saved set would stay.
        auto put = [&](const std::map<std::string, std::string>& files) {
            for (const auto& e : std::filesystem::directory_iterator(s.Host("")))
                std::filesystem::remove(e.path());
            for (const auto& [name, bytes] : files)
                WriteHost(s.Host(name), bytes);
        };
        // Accepts the old suite or the new one, but no mixture: version, descriptor header, JAR
        // and manifest size all have to belong together.
        auto check = [&]() {
            EXPECT_FALSE(std::filesystem::exists(s.Host("install.jnl")));
            const int32_t id = qzms_findSuite("Game", "Maker");
            ASSERT_TRUE(id == 0 || (id < 0 && kind == Kind::NewSuite)) << id;
            if (id == 0) {
                SuiteRecord record {};
                SuiteDescriptorInfo info {};
                ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
                ASSERT_EQ(qzms_jdx_readHeader(0, &info), 0);
                const std::string jar = ReadHost(s.Host("0.jar"));
                // The JAR found decides which set of values the other files are measured against.
                const bool fresh = jar == s.jar;
                EXPECT_TRUE(fresh || jar == oldJar);
                EXPECT_STREQ(record.version, fresh || kind == Kind::Reinstall ? "2.0.0" : "1.0.0");
                EXPECT_EQ(info.versionMajor, std::string(record.version) == "2.0.0" ? 2u : 1u);
                // The descriptor file and the index each hold the JAR's size, and a commit that
                // stopped halfway could leave them different.
                EXPECT_EQ(info.jarSize, static_cast<uint32_t>(record.jarSize));
                EXPECT_EQ(info.midletCount, 2u);
                EXPECT_EQ(qzms_getItemSize(0, 0),
                    static_cast<int32_t>((fresh ? s.manifest : oldManifest).size()));
                EXPECT_TRUE(std::filesystem::exists(s.Host("0.mss")));
            }
            // The copies set aside and the temporary files must be gone once the recovery is done.
            for (const char* left :
                { "0.jdx.old", "0.raw.old", "0.jar.old", "0.mss.old", "0_4.tmp", "0_5.tmp" })
                EXPECT_FALSE(std::filesystem::exists(s.Host(left))) << left;
        };
        int32_t kills = 0;
        for (const char* point : { "CreateFile", "WriteFile", "MoveFile" }) {
            // Goes to the next call until an installation gets through. The limit of 60 kills is
            // shared by the three kinds of call and keeps the test's time bounded.
            for (int32_t n = 1; n < 100 && kills < 60; ++n) {
                SCOPED_TRACE(std::string(point) + ":" + std::to_string(n));
                int exitCode = -1;
                {
                    // The child takes the fault from its environment. The inner block restores the
                    // variable before this process goes on.
                    ScopedEnvironment faults(
                        "MIVREL_FAULTS", std::string(point) + ":" + std::to_string(n) + ":exit");
                    ChildProcess child("install_suite",
                        { s.fs.root.Path() + "/in/app.jad", s.fs.root.Path() + "/in/app.jar" });
                    exitCode = child.Wait();
                }
                if (exitCode == 0)
                    break; // the installation makes fewer such calls
                ASSERT_EQ(exitCode, 137);
                ++kills;
                // Saved before any recovery runs, since the first scenario changes these files and
                // the second needs the same starting point.
                const auto left = s.Files();
                {
                    SCOPED_TRACE("a new start");
                    // Stopping and starting the store makes it read the directory as a new process
                    // would.
                    ASSERT_EQ(qzms_uninit(), 0);
                    ASSERT_EQ(qzms_init(0), 0);
                    EXPECT_LE(qzms_getSuiteCount(-1), 1);
                    check();
                    // The next installation over what was left completes.
                    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
                }
                {
                    SCOPED_TRACE("a process started before installs another suite");
                    // The files are exchanged under a store that is already running, so the
                    // recovery has to happen at the next installation and not at the start.
                    put(left);
                    std::string jad = s.jad, jar = s.jar;
                    s.jad = otherJad;
                    s.jar = otherJar;
                    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
                    // Put back before check runs, because it compares the JAR on disk with s.jar.
                    s.jad = jad;
                    s.jar = jar;
                    const int32_t other = s.calls.install.back()[2];
                    SuiteRecord record {};
                    ASSERT_EQ(qzms_getSuiteInfo(other, &record), 0);
                    EXPECT_STREQ(record.name, "Else");
                    // The other suite counts for one, and "Game" for a second if its installation
                    // got far enough to survive.
                    EXPECT_EQ(qzms_getSuiteCount(-1), qzms_findSuite("Game", "Maker") < 0 ? 1 : 2);
                    check();
                }
                // The next child has to start from the same state as this one did.
                put(before);
            }
        }
        // Guards against a run in which the faults did not fire and nothing was tested.
        EXPECT_GE(kills, 30);
    }
}

TEST(Install, TheStartCountsTheIndexAgainAndClearsWhatNoJournalNames)
{
    Store s;
    s.Make("1.0.0");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    // The store keeps the header in memory, so it is stopped before the file is changed.
    ASSERT_EQ(qzms_uninit(), 0);
    // As a process leaves it that ended between writing the page and the header.
    std::string index = ReadHost(s.Host("suites.idx"));
    ASSERT_EQ(Oracle("index", s.Host("suites.idx"))[0].substr(0, 22), "pages=1 inuse=1 next=1");
    // Clears two bytes of the header that the counts are read from. The start has to work them out
    // from the pages and arrive at the same line as before.
    index[12] = index[14] = 0;
    WriteHost(s.Host("suites.idx"), index);
    // Without a journal there is nothing to undo or finish, so these are only remains. "7_4.tmp"
    // belongs to an id that no suite has.
    for (const char* left : { "0.mss.old", "0.jar.old", "0_4.tmp", "0_5.tmp", "7_4.tmp" })
        WriteHost(s.Host(left), "left");
    ASSERT_EQ(qzms_init(0), 0);
    EXPECT_EQ(qzms_getSuiteCount(-1), 1);
    EXPECT_EQ(Oracle("index", s.Host("suites.idx"))[0].substr(0, 22), "pages=1 inuse=1 next=1");
    for (const char* left : { "0.mss.old", "0.jar.old", "0_4.tmp", "0_5.tmp", "7_4.tmp" })
        EXPECT_FALSE(std::filesystem::exists(s.Host(left))) << left;
    EXPECT_EQ(ReadHost(s.Host("0.jar")), s.jar);
}

TEST(Install, AJournalTouchesOnlyTheFilesOfItsOwnSuite)
{
    Store s;
    s.Make("1.0.0");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    const auto before = s.Files();
    // Suite 4's journal, damaged: it names suite 0's files as new ones of its own.
    std::string journal = "QZJ1" + U32(4) + std::string(sizeof(SuiteRecord), '\0');
    for (const char* path : { "gfs://java/0.jdx", "gfs://java/0.jar", "gfs://java/4.raw" }) {
        std::string entry(path);
        entry.resize(65, '\0');
        journal += entry;
    }
    WriteHost(s.Host("install.jnl"), journal);
    WriteHost(s.Host("4.raw"), "new");
    ASSERT_EQ(qzms_uninit(), 0);
    ASSERT_EQ(qzms_init(0), 0);
    auto files = s.Files();
    // The journal and 4.raw have to be gone, as the latter is suite 4's own. The two files of
    // suite 0 stay although the journal names them.
    EXPECT_EQ(files, before);
    MidletInfo midlet {};
    // Reads through suite 0's descriptor file, which shows that it is still usable as well as
    // present.
    EXPECT_EQ(qzms_getMidletInfo(0, 1, &midlet), 0);
    EXPECT_STREQ(midlet.className, "game.Other");
}

TEST(Install, SourcesFromFilesRunThroughTheDispatcher)
{
    Store s;
    s.Make("1.0.0");
    WriteHost(s.Host("app.jad"), s.jad);
    WriteHost(s.Host("app.jar"), s.jar);
    // The descriptor is given by name only and has to be read from the store's directory.
    InstallSource jad { kInstallSourceFile, "app.jad", nullptr, 0 };
    // The JAR is in memory and already stands as the file, which the installation moves.
    InstallSource jar { kInstallSourceMemoryAndFile, "app.jar",
        reinterpret_cast<const uint8_t*>(s.jar.data()), static_cast<int32_t>(s.jar.size()) };
    qzms_ota_setup(0, &jad, "http://127.0.0.1/app.jad", &jar, 0, &s.info, OnCheck, OnInstall, 0);
    VmRequest request {};
    request.origin = 1;
    request.code = 9;
    // In these requests 1 in the first data word runs the descriptor check and 2 the installation.
    request.data[0] = 1;
    EXPECT_EQ(qzms_ota_dispatch(&request), 1);
    EXPECT_EQ(s.calls.check.back(), std::make_pair(6, 6));
    EXPECT_STREQ(s.info.name, "Game");

    // Cancelled: the moved JAR goes back where it was. A JAR that was moved in has no copy
    // step, so the only step 9 is the last.
    s.calls.cancelAtStep = 9;
    s.calls.stepNineToCancel = 1;
    request.data[0] = 2;
    // The return value says that the request was recognized, not that the installation worked. It
    // is 1 even though this one was cancelled.
    EXPECT_EQ(qzms_ota_dispatch(&request), 1);
    EXPECT_EQ(s.calls.install.back(), (std::vector<int32_t> { -1, QZMS_OTA_CANCELLED, -1 }));
    EXPECT_EQ(ReadHost(s.Host("app.jar")), s.jar);

    // The same setup serves a second run. The count of step 9 is reset by hand, because
    // Store::Install is not used here.
    s.calls.cancelAtStep = -1;
    s.calls.stepNineCalls = 0;
    EXPECT_EQ(qzms_ota_dispatch(&request), 1);
    EXPECT_EQ(s.calls.install.back()[0], 10);
    // The file was moved and not copied, so it now exists only as 0.jar.
    EXPECT_FALSE(std::filesystem::exists(s.Host("app.jar")));
    EXPECT_EQ(ReadHost(s.Host("0.jar")), s.jar);
    // An unknown operation answers 0, and so does another request code with a valid operation.
    request.data[0] = 7;
    EXPECT_EQ(qzms_ota_dispatch(&request), 0);
    request.code = 5;
    request.data[0] = 1;
    EXPECT_EQ(qzms_ota_dispatch(&request), 0);
}

TEST(Install, ALongNameIsCutBetweenCharactersAndFoundAgain)
{
    Store s;
    // 62 ASCII bytes, then a two-byte character across the 63-byte cut.
    const std::string name = std::string(62, 'N') + "\xC3\xA9" + "tail";
    // The second round has to find the suite by the long name although only the shortened one is
    // in the record. Otherwise there would be two suites.
    for (int round = 0; round < 2; ++round) {
        s.Make(round == 0 ? "1.0.0" : "1.0.1");
        for (std::string* text : { &s.jad, &s.manifest }) {
            const size_t at = text->find("MIDlet-Name: Game");
            text->replace(at, 17, "MIDlet-Name: " + name);
        }
        s.jar = MakeJar(s.fs.root.Path() + "/long",
            { { "META-INF/MANIFEST.MF", s.manifest }, { "icon.png", "\x89PNG icon" } });
        const size_t size = s.jad.find("MIDlet-Jar-Size: ") + 17;
        s.jad.replace(size, s.jad.find('\n', size) - size, std::to_string(s.jar.size()));
        ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    }
    EXPECT_EQ(qzms_getSuiteCount(-1), 1);
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
    EXPECT_EQ(std::string(record.name), std::string(62, 'N'));
    EXPECT_STREQ(record.version, "1.0.1");
}

TEST(Install, SuitesWhoseNamesShareTheirFirst63BytesStayApart)
{
    Store s;
    // Builds a suite with a given name, changed in both texts as they have to agree, and corrects
    // the size in the descriptor for the JAR made again.
    auto make = [&](const std::string& name, const std::string& version) {
        s.Make(version);
        for (std::string* text : { &s.jad, &s.manifest })
            text->replace(text->find("MIDlet-Name: Game"), 17, "MIDlet-Name: " + name);
        s.jar = MakeJar(s.fs.root.Path() + "/long", { { "META-INF/MANIFEST.MF", s.manifest } });
        const size_t size = s.jad.find("MIDlet-Jar-Size: ") + 17;
        s.jad.replace(size, s.jad.find('\n', size) - size, std::to_string(s.jar.size()));
    };
    // The stem fills all 63 bytes of the name, so the three suites cannot be told apart by the
    // shortened name alone.
    const std::string stem(63, 'L');
    make(stem + "X", "1.0.0");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    // The installations below do not keep data. If one were taken for an update of X, this file
    // would be removed.
    WriteHost(s.Host("0.rs1"), "records of X");
    for (const auto& [name, id] :
        std::vector<std::pair<std::string, int32_t>> { { stem + "Y", 1 }, { stem, 2 } }) {
        SCOPED_TRACE(name);
        make(name, "1.0.0");
        InstallSource jadSource { kInstallSourceMemory, {},
            reinterpret_cast<const uint8_t*>(s.jad.data()), static_cast<int32_t>(s.jad.size()) };
        qzms_ota_setup(0, &jadSource, "http://127.0.0.1/dir/app.jad", nullptr, 0, &s.info, OnCheck,
            nullptr, 0);
        qzms_ota_checkDescriptor();
        // Already the check has to see each name as a new suite, before the installation gives it
        // the next id.
        EXPECT_EQ(s.info.installed, 0);
        ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
        EXPECT_EQ(s.calls.install.back()[2], id);
    }
    EXPECT_EQ(ReadHost(s.Host("0.rs1")), "records of X");
    // The same long name again is the same suite.
    make(stem + "Y", "1.0.1");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    // The update finds id 1 among three suites with the same first 63 bytes, and the number of
    // suites stays at 3.
    EXPECT_EQ(s.calls.install.back()[2], 1);
    EXPECT_EQ(qzms_getSuiteCount(-1), 3);
}

TEST(Install, TheDefaultDomainSettingTakesThePlaceOfTheSignatureCheck)
{
    Store s;
    // With this value set, the suite gets domain 3 and its signature is not examined. The same
    // "AAAA" makes an installation fail with QZMS_OTA_SIGNATURE when the setting is absent.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"DefaultDomainID", 3, 1);
    s.Make("1.0.0", "", "MIDlet-Jar-RSA-SHA1: AAAA\n");
    ASSERT_EQ(s.Install(), QZMS_OTA_SUCCESS);
    SuiteRecord record {};
    ASSERT_EQ(qzms_getSuiteInfo(0, &record), 0);
    EXPECT_EQ(record.domainId, 3);
}
