// A kill -9 of the installing process at moments spread over an install, each followed by a new
// process that opens the store: every suite it lists is whole, or the suite is absent, and the
// same suite then installs. The moments are the N-th file-system calls of the platform's file
// layer, where the process waits (the fault switch's "hold") until the test sends SIGKILL. The
// installing process is a child doing the installer's store steps, or the manager itself,
// `Mivrel_AMS -I <\My Documents\game.jad>`, answered on the device's soft keys.
#include "port/ota/OtaInput.h"
#include "port/ota/tests/OtaPeer.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/Process.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "qzc/src/qzms_ota.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "vmservices/oams/Oams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace platform::testsupport;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

InstallSource Memory(const ByteArray& bytes)
{
    return InstallSource { kInstallSourceMemory, {}, bytes.GetData(), bytes.GetSize() };
}

int32_t g_refused = 0;

int32_t OnCheck(int32_t kind, int32_t step, void*)
{
    if (kind == -1)
        g_refused = step;
    return 1;
}

int32_t OnInstall(int32_t, int32_t, int32_t, InstallContext*) { return 1; }

std::string Store(int32_t id, int32_t type)
{
    char path[512] = {};
    return qzms_util_getPath(id, type, path) == 0 ? path : "";
}

std::string ReadStoreFile(const std::string& uri)
{
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(uri.c_str(), &mode);
    if (d < 0)
        return {};
    std::string bytes;
    char buffer[4096];
    for (int32_t n; (n = qzfs_read(d, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    qzfs_close(d);
    return bytes;
}

// What the VM's start reads of a suite: its record, descriptor file, items and permissions, and
// each MIDlet's class in its JAR. Empty when all of it is there, else what is missing.
std::string Incomplete(
    const SuiteRecord& record, int32_t id, const std::vector<std::string>& jars, int& which)
{
    SuiteDescriptorInfo info {};
    if (qzms_jdx_readHeader(id, &info) != 0)
        return "no descriptor file";
    for (int32_t type : { 3, 4, 5, 6 }) {
        QzfsStat stat {};
        if (qzfs_stat(Store(id, type).c_str(), &stat) != 0)
            return "no file of type " + std::to_string(type);
    }
    if (qzms_getItemSize(id, 0) <= 0)
        return "no manifest item";
    const std::string jar = ReadStoreFile(Store(id, 4));
    which = -1;
    for (size_t k = 0; k < jars.size(); ++k)
        if (jar == jars[k])
            which = int(k);
    if (which < 0 || int32_t(jar.size()) != record.jarSize)
        return "the JAR is none of those installed";
    if (qzms_mss_open(id) != 0)
        return "no permission states";
    int32_t domain = -1, count = -1;
    const bool states = qzms_mss_getHeader(&domain, &count) == 0;
    qzms_mss_close(0);
    if (!states)
        return "permission states unreadable";
    std::vector<uint8_t> work(1 << 20);
    OamsEnv env = OamsEnvInitialize(int32_t(work.size()), work.data(), nullptr);
    OamsJar archive = OamsJarOpen(
        env, int32_t(jar.size()), reinterpret_cast<const uint8_t*>(jar.data()), nullptr, nullptr);
    std::string missing;
    if (record.midletCount < 1 || int32_t(info.midletCount) != record.midletCount)
        missing = "MIDlet count " + std::to_string(record.midletCount);
    for (int32_t n = 0; missing.empty() && n < record.midletCount; ++n) {
        MidletInfo midlet {};
        if (qzms_getMidletInfo(id, n, &midlet) != 0) {
            missing = "MIDlet " + std::to_string(n);
            break;
        }
        std::string entry = midlet.className;
        for (char& c : entry)
            if (c == '.')
                c = '/';
        entry += ".class";
        if (!archive || archive == OamsInvalid<OamsJar>()
            || OamsJarGetEntrySize(env, archive, entry.c_str(), int32_t(entry.size())) <= 0)
            missing = "class " + entry;
    }
    if (archive && archive != OamsInvalid<OamsJar>())
        OamsJarClose(env, archive);
    OamsEnvFinalize(env);
    return missing;
}

} // namespace

// Installs args[0] as the manager's installer does: resolves the input, lets the store check the
// descriptor, then install it with its archive. args[1]: the faults armed once the input is
// resolved, at the start of the store's steps. 0 when the suite is installed.
MIVREL_TEST_CHILD(crash_install)
{
    if (!InitAppManager())
        return 2;
    const std::string input = args.at(0);
    OtaResolvedInput in;
    if (OtaResolveInput(Utf8ToWString(input.c_str(), -1), in) != 0 || !in.archive.local)
        return 3;
    if (!args.at(1).empty() && !platform::win::ArmFaultsFromText(args.at(1)))
        return 4;
    std::string address = "file://" + WideToAcpString(in.descriptor.location.c_str(), -1);
    for (char& c : address)
        if (c == '\\')
            c = '/';
    const InstallSource descriptor = Memory(in.descriptor.bytes);
    auto info = std::make_unique<InstallInfo>();
    qzms_ota_requestCheckJad(&descriptor, address.c_str(), info.get(), OnCheck);
    if (g_refused)
        return 5;
    const InstallSource archive = Memory(in.archive.bytes);
    qzms_ota_requestInstall(
        0, &descriptor, address.c_str(), &archive, 0, OnInstall, nullptr, 0, nullptr);
    return qzms_getLastError() == QZMS_OTA_SUCCESS ? 0 : 6;
}

// A new start of the store: 10 when it lists no suite, 11 + k when it lists the one suite whole
// with the JAR of args[k] (host paths), 1 for anything else (said on standard error).
MIVREL_TEST_CHILD(crash_check)
{
    if (!InitAppManager()) {
        std::fprintf(stderr, "the store does not start\n");
        return 1;
    }
    std::vector<std::string> jars;
    for (const std::string& path : args)
        jars.push_back(ReadBytes(path));
    const int32_t count = qzms_getSuiteCount(-1);
    std::vector<SuiteRecord> records(size_t(count > 0 ? count : 0));
    if (count < 0 || count > 1
        || (count == 1 && qzms_getSuiteList(-1, records.data(), 0, count) != 0)) {
        std::fprintf(stderr, "%d suites listed\n", count);
        return 1;
    }
    if (count == 0)
        return qzms_findSuite("Game", "Maker") < 0 ? 10 : 1;
    const int32_t id = qzms_findSuite(records[0].name, records[0].vendor);
    int which = -1;
    const std::string missing
        = id < 0 ? "not found by name" : Incomplete(records[0], id, jars, which);
    if (!missing.empty()) {
        std::fprintf(stderr, "suite %s: %s\n", records[0].name, missing.c_str());
        return 1;
    }
    return 11 + which;
}

namespace {

struct InstallCrash : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_AMS.exe", MIVREL_AMS_PROGRAM },
            { "Mivrel_AMS.exe.0409.mui", MIVREL_AMS_LANGUAGE_MODULE },
        }));
        // The manager's settings: no host started, no trace file (its writes would be counted
        // calls); its trace lines come to m_debug.
        for (const char16_t* name :
            { u"Volume", u"BackLightAlways", u"JavaHeapSize", u"AmsListIconSize", u"AMS_Font_Size",
                u"VM_Font_Size0", u"VM_Font_Size1", u"VM_Font_Size2", u"Ams_Run_Vm", u"TraceLog" })
            RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, name, 0, 1);
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"NetworkTimeout", 10, 1);
        for (const char16_t* name : { u"DEFAULT_DOWNLOAD_URL", u"ConnMgr_DestNet" })
            RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, name, u"x", 1);
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", u"\\Storage\\java", 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        std::ofstream(m_root.Path() + "/disk.conf") << "free_bytes=5000000000\n";

        m_jars.push_back(MakeSuite("My Documents", "1.0", 3000));
        m_store = m_root.FsPath("Storage/java");
        fs::create_directories(m_store);
        m_before = Snapshot();
        m_held = m_root.Path() + "/held";
        m_debug = m_root.Path() + "/debug.txt";
    }

    // A suite "Game" of this version in that folder of the device (game.jad, with game.jar beside
    // it); the JAR's host path.
    std::string MakeSuite(const std::string& folder, const std::string& version, size_t classBytes)
    {
        const fs::path src = m_root.Path() + "/suite-" + version;
        fs::create_directories(src / "META-INF");
        fs::create_directories(src / "game");
        const std::string attributes = "MIDlet-Name: Game\nMIDlet-Vendor: Maker\nMIDlet-Version: "
            + version + "\nMIDlet-1: Game, /icon.png, game.Main\nMIDlet-2: Other, , game.Other\n";
        std::ofstream(src / "META-INF/MANIFEST.MF")
            << attributes
            << "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
        std::ofstream(src / "game/Main.class") << std::string(classBytes, 'm');
        std::ofstream(src / "game/Other.class") << std::string(2000, 'o');
        std::ofstream(src / "icon.png") << "\x89PNG icon";
        EXPECT_EQ(0,
            RunCommand({ "sh", "-c",
                           "cd '" + src.string()
                               + "' && zip -q -X game.jar META-INF/MANIFEST.MF game/Main.class "
                                 "game/Other.class icon.png" })
                .exitCode);
        const fs::path jar = src / "game.jar";
        const fs::path documents = m_root.FsPath(folder);
        fs::create_directories(documents);
        fs::copy_file(jar, documents / "game.jar");
        std::ofstream(documents / "game.jad") << attributes << "MIDlet-Jar-URL: game.jar\n"
                                              << "MIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        return jar.string();
    }

    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(m_store))
            if (e.is_regular_file())
                files[fs::relative(e.path(), m_store).string()] = ReadBytes(e.path());
        return files;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& [name, bytes] : Snapshot())
            names.insert(name);
        return names;
    }
    void Restore() const
    {
        for (const auto& e : fs::directory_iterator(m_store))
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : m_before) {
            fs::create_directories(fs::path(m_store + "/" + name).parent_path());
            std::ofstream(m_store + "/" + name, std::ios::binary) << bytes;
        }
    }

    int Install(const std::string& faults)
    {
        if (m_manager)
            return Manager(faults, "") == kDone ? 0 : 1;
        ChildProcess child("crash_install", { m_input, faults });
        return child.Wait(std::chrono::minutes(2));
    }
    int Check()
    {
        ChildProcess child("crash_check", m_jars);
        return child.Wait(std::chrono::minutes(2));
    }

    // Runs the install to the fault's call and kills it there with SIGKILL; false when the
    // install ended first (it makes fewer such calls), with its exit code 0.
    bool KilledAt(const std::string& fault)
    {
        if (m_manager) {
            const Ended ended = Manager(fault + ":hold", "");
            EXPECT_NE(kFailed, ended) << fault;
            return ended == kKilled;
        }
        fs::remove(m_held);
        ScopedEnvironment held("MIVREL_FAULTS_HELD", m_held);
        ChildProcess child("crash_install", { m_input, fault + ":hold" });
        int ended = -1;
        EXPECT_TRUE(WaitUntil(
            [&] {
                return fs::exists(m_held)
                    || (ended = child.Wait(std::chrono::milliseconds(0))) >= 0;
            },
            std::chrono::minutes(2)))
            << fault;
        if (ended >= 0) {
            EXPECT_EQ(0, ended) << fault;
            return false;
        }
        child.Kill(9);
        EXPECT_EQ(128 + 9, child.Wait(std::chrono::minutes(1))) << fault;
        return true;
    }

    // How many calls of the point the store's steps make: the highest N that is reached.
    int Calls(const std::string& point)
    {
        if (m_manager) {
            // One undisturbed run names each call it makes from the descriptor's opening on.
            if (m_calls.empty()) {
                const std::string log = m_root.Path() + "/calls.txt";
                EXPECT_EQ(kDone, Manager("", log));
                std::ifstream in(log);
                for (std::string name; std::getline(in, name);)
                    ++m_calls[name];
                ++m_calls[""];
                Restore();
            }
            return m_calls.count(point) ? m_calls.at(point) : 0;
        }
        int reached = 0, missed = 1;
        while (missed <= 4096) {
            const bool killed = KilledAt(point + ":" + std::to_string(missed));
            Restore();
            if (!killed)
                break;
            reached = missed;
            missed *= 2;
        }
        while (missed - reached > 1) {
            const int middle = (reached + missed) / 2;
            const bool killed = KilledAt(point + ":" + std::to_string(middle));
            Restore();
            (killed ? reached : missed) = middle;
        }
        return reached;
    }

    enum Ended { kDone, kKilled, kFailed };

    // The manager's trace holds `part` past `seen` (moved past it).
    bool Traced(const std::string& part, size_t& seen) const
    {
        const std::string text = ReadBytes(m_debug);
        const size_t at = text.find(part, seen);
        if (at == std::string::npos)
            return false;
        seen = at + part.size();
        return true;
    }

    // `Mivrel_AMS -I <m_input>` on the device: Yes to the install, No to the run, then closed.
    // `faults` are armed at the opening of the suite's descriptor, the installer's first step
    // (`log`: each call from there named in that file); kKilled when a held call was reached and
    // the manager killed there with SIGKILL.
    Ended Manager(const std::string& faults, const std::string& log)
    {
        fs::remove(m_held);
        fs::remove(m_debug);
        PROCESS_INFORMATION process {};
        {
            ScopedEnvironment debug("MIVREL_DEBUG_FILE", m_debug);
            ScopedEnvironment from("MIVREL_FAULTS_FROM", "game.jad");
            ScopedEnvironment armed("MIVREL_FAULTS", faults);
            ScopedEnvironment held("MIVREL_FAULTS_HELD", m_held);
            ScopedEnvironment logged("MIVREL_FAULTS_LOG", log);
            std::u16string line = u"-I <" + Utf8ToWString(m_input.c_str(), -1) + u">";
            if (!CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_AMS.exe", line.data(), nullptr,
                    nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
                ADD_FAILURE() << "the manager does not start";
                return kFailed;
            }
        }
        CloseHandle(process.hThread);
        const HANDLE manager = process.hProcess;
        auto ended = [&] { return WaitForSingleObject(manager, 0) == WAIT_OBJECT_0; };
        auto holding = [&] { return fs::exists(m_held); };
        size_t seen = 0;
        Ended result = kFailed;
        // Each step waits for its question (or the held call, or the end) and answers it: Yes to
        // the first, whether it asks for a new suite, an update or the same version again.
        const struct {
            const char* asked;
            const char* key;
        } steps[] = { { "Ask: ", "VK_TSOFT1" },
            { "Installation complete. Would you like to run", "VK_TSOFT2" },
            { "m_sInstalled_suiteID=", nullptr }, { nullptr, nullptr } };
        for (const auto& step : steps) {
            bool asked = false;
            if (!WaitUntil(
                    [&] {
                        return holding() || ended()
                            || (step.asked && (asked = Traced(step.asked, seen)));
                    },
                    std::chrono::seconds(60))) {
                ADD_FAILURE() << "the manager stopped before \""
                              << (step.asked ? step.asked : "its end")
                              << "\"; its trace ends: " << ReadBytes(m_debug);
                break;
            }
            if (holding()) {
                TerminateProcess(manager, 137); // the platform's SIGKILL
                result = WaitForSingleObject(manager, 60000) == WAIT_OBJECT_0 ? kKilled : kFailed;
                break;
            }
            if (ended()) {
                if (step.asked)
                    ADD_FAILURE() << "the manager ended before \"" << step.asked
                                  << "\"; its trace ends: " << ReadBytes(m_debug);
                else
                    result = kDone;
                break;
            }
            if (step.key)
                EXPECT_EQ(0, RunCommand({ MIVREL_SCREEN_TOOL, "key", step.key }).exitCode);
            else if (HWND window = FindWindowW(u"Mivrel_AMS", nullptr))
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (!ended()) {
            TerminateProcess(manager, 1);
            WaitForSingleObject(manager, 60000);
        }
        CloseHandle(manager);
        return result;
    }

    // What the manager's own steps left: its temporary files and the download's base address.
    std::string ManagerLeftovers() const
    {
        std::string left;
        const fs::path temp = m_root.FsPath("Program Files/Mivrel/java/temp");
        if (fs::exists(temp))
            for (const auto& e : fs::directory_iterator(temp))
                left += e.path().filename().string() + " ";
        if (!SoftwareReg::GetString(u"RelativeURL").empty())
            left += "RelativeURL";
        return left;
    }

    TestDeviceRoot m_root;
    std::unique_ptr<ota_test::Peer> m_peer;
    bool m_manager = false; // the installing process is Mivrel_AMS
    std::map<std::string, int> m_calls; // the manager's calls by point
    std::string m_debug;
    std::string m_input = "\\My Documents\\game.jad";
    std::vector<std::string> m_jars; // the suite's JARs, oldest first
    std::string m_store, m_held;
    std::map<std::string, std::string> m_before;
};

// Installs m_input with a kill at each of thirty moments; after each, a new start finds the
// suite whole in one of its versions (11 + k for m_jars[k]) or, for a new suite, absent (10);
// nothing else of the install is left; and the install then completes. The counts of each result.
std::map<int, int> KillThirtyTimes(InstallCrash& t)
{
    std::map<int, int> results;
    // The whole install, undisturbed, for a start; the store's files once it is done, and once
    // a start found what was there before.
    const int installed = 10 + int(t.m_jars.size());
    EXPECT_EQ(0, t.Install(""));
    EXPECT_EQ(installed, t.Check());
    const auto whole = t.Names();
    t.Restore();
    const int before = t.Check();
    EXPECT_TRUE(before == 10 || before == installed - 1) << before;
    const auto untouched = t.Names();
    t.Restore();

    // Thirty moments, shared among the kinds of call and spread over each kind's calls from the
    // first to the last.
    std::vector<std::pair<std::string, int>> calls;
    for (const char* point : { "CreateFile", "WriteFile", "FlushFileBuffers", "MoveFile",
             "DeleteFile", "RegistryWrite" })
        calls.emplace_back(point, t.Calls(point));
    std::vector<int> quota(calls.size());
    for (int picked = 0, added = 1; picked < 30 && added;) {
        added = 0;
        for (size_t p = 0; p < calls.size() && picked < 30; ++p)
            if (quota[p] < calls[p].second) {
                ++quota[p];
                ++picked;
                added = 1;
            }
    }
    std::vector<std::string> moments;
    for (size_t p = 0; p < calls.size(); ++p)
        for (int i = 0; i < quota[p]; ++i)
            moments.push_back(calls[p].first + ":"
                + std::to_string(
                    quota[p] == 1 ? 1 : 1 + i * (calls[p].second - 1) / (quota[p] - 1)));
    EXPECT_EQ(30u, moments.size());

    for (const std::string& moment : moments) {
        SCOPED_TRACE(moment);
        if (!t.KilledAt(moment)) {
            ADD_FAILURE() << "the install ended before the moment";
            break;
        }
        const int found = t.Check();
        if (found != before && found != installed) {
            ADD_FAILURE() << "a new start found " << found;
            break;
        }
        // Nothing of an interrupted install is left beside what the store lists.
        EXPECT_EQ(found == installed ? whole : untouched, t.Names());
        ++results[found];
        // The next start's install of the same suite completes over what was left.
        EXPECT_EQ(0, t.Install(""));
        EXPECT_EQ(installed, t.Check());
        if (t.m_manager) {
            EXPECT_EQ("", t.ManagerLeftovers());
        }
        t.Restore();
    }
    return results;
}

TEST_F(InstallCrash, AKillAtThirtyMomentsLeavesANewSuiteWholeOrAbsent)
{
    const auto results = KillThirtyTimes(*this);
    // The kills fell both before and after the install's commit.
    EXPECT_GT(results.count(10), 0u);
    EXPECT_GT(results.count(11), 0u);
}

// Version 1.0 installed, then its update to 2.0 killed at thirty moments: each leaves the old
// suite or the new one whole.
void KillThirtyTimesThroughAnUpdate(InstallCrash& t)
{
    ASSERT_EQ(0, t.Install(""));
    t.m_before = t.Snapshot();
    t.m_jars.push_back(t.MakeSuite("My Documents/v2", "2.0", 5000));
    t.m_input = "\\My Documents\\v2\\game.jad";
    const auto results = KillThirtyTimes(t);
    // The kills fell both before and after the update's commit.
    EXPECT_GT(results.count(11), 0u);
    EXPECT_GT(results.count(12), 0u);
}

TEST_F(InstallCrash, AKillAtThirtyMomentsOfAnUpdateLeavesTheOldSuiteOrTheNewWhole)
{
    KillThirtyTimesThroughAnUpdate(*this);
}

// The same through the manager itself, killed at thirty moments counted from its opening of the
// suite's descriptor.
TEST_F(InstallCrash, AKillOfTheManagerAtThirtyMomentsLeavesANewSuiteWholeOrAbsent)
{
    m_manager = true;
    const auto results = KillThirtyTimes(*this);
    EXPECT_GT(results.count(10), 0u);
    EXPECT_GT(results.count(11), 0u);
}

TEST_F(InstallCrash, AKillOfTheManagerAtThirtyMomentsOfAnUpdateLeavesTheOldSuiteOrTheNewWhole)
{
    m_manager = true;
    KillThirtyTimesThroughAnUpdate(*this);
}

// The manager given the descriptor's address: its download into its temporary directory, the
// address left as the archive's base, and the archive's download are among the moments.
TEST_F(InstallCrash, AKillOfTheManagerDownloadingANewSuiteLeavesItWholeOrAbsent)
{
    m_manager = true;
    const std::string served = m_root.Path() + "/served";
    fs::create_directories(served);
    for (const char* name : { "game.jad", "game.jar" })
        fs::copy_file(m_root.FsPath("My Documents") + "/" + name, served + "/" + name);
    m_peer = std::make_unique<ota_test::Peer>(m_root.Path(), served);
    m_input = m_peer->NarrowUrl("/suite/game.jad");
    const auto results = KillThirtyTimes(*this);
    EXPECT_GT(results.count(10), 0u);
    EXPECT_GT(results.count(11), 0u);
}

} // namespace
