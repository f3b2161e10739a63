// Media MIDlets installed by mivrel-install and run in a real Mivrel_VM: a tone sequence through
// ToneControl with its PlayerListener's events in order, loops, media times, volume and mute,
// deallocate and close in every state, single tones, and a player left playing at the end; a
// WAVE from the JAR and an application's DataSource; an MP3 from a file URL of the device root;
// media locators checked against the suite's permissions.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace platform::testsupport;

class MediaRun : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run_test::PrepareHostDevice(m_root)); }

    // The suite `name` by "Tests" whose one MIDlet is com.example.`name`, with `resources`
    // (files of the scratch folder) in its JAR's root.
    void Install(const std::string& name, const std::vector<std::string>& resources = {})
    {
        const std::string head = "MIDlet-Name: " + name
            + "\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\nMIDlet-1: " + name + ", , com.example."
            + name + "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
        const std::string manifest = m_dir / (name + ".mf");
        std::ofstream(manifest) << head;
        const std::string jar = m_dir / (name + ".jar");
        ASSERT_EQ(
            RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_PLAYERS_CLASSES, "." }).exitCode,
            0);
        for (const std::string& resource : resources)
            ASSERT_EQ(RunCommand({ "jar", "uf", jar, "-C", m_dir.Path(), resource }).exitCode, 0);
        const std::string jad = m_dir / (name + ".jad");
        std::ofstream(jad) << head << "MIDlet-Jar-URL: " << name
                           << ".jar\nMIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    }

    static std::vector<std::string> HostLine(const std::string& name)
    {
        return { "timeout", "90", MIVREL_VM_PROGRAM, "-SuiteName", name, "-VendorName", "Tests" };
    }

    TestDeviceRoot m_root;
    ScratchDir m_dir;
};

TEST_F(MediaRun, ATonePlayerGoesThroughItsStatesWithItsListenersEventsInOrder)
{
    Install("Tones");
    const CommandResult run = RunCommandWithErrors(HostLine("Tones"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
        "created 100\n"
        // Volume, tone sequence, tempo, pitch, stop time and rate; no video for tones.
        "realized 200 audio/x-tone-seq controls 6 true true null\n"
        // Two notes and a rest of 4/64 at 120 beats a minute: 124 ms each.
        "sequence 372000 durationUpdated\n"
        "volume true 40 false 100 volumeChanged volumeChanged volumeChanged volumeChanged\n"
        "prefetched 300 0\n"
        "started 400\n"
        // Two loops: the end of each, the start of the second.
        "looped 300 started endOfMedia started endOfMedia\n"
        "sequence while prefetched refused\n"
        "time 500000 500000\n"
        "resumed true 300 started stopped started endOfMedia\n"
        "deallocated 200\n"
        "closed 0 closed\n"
        "start after close refused\n"
        "states 100>100>0 200>200>0 300>200>0 400>200>0\n"
        "tone refused note duration midi unknown-data\n"
        "supported 17 audio/x-tone-seq 3 0 0\n"
        // Still playing when the MIDlet ends: the run's end destroys it.
        "left 400\n"
        "done\n")
        << run.errors;
}

// A WAVE from the suite's JAR plays to its end through the graph player, its listener seeing
// STARTED then END_OF_MEDIA, read from an InputStream and from the application's DataSource
// (its type from the source, its stream's descriptor or the data).
TEST_F(MediaRun, AWaveFromTheJarPlaysToItsEnd)
{
    ASSERT_EQ(RunCommand({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16", m_dir / "tone.wav",
                             "synth", "0.4", "sine", "440" })
                  .exitCode,
        0);
    Install("Files", { "tone.wav" });
    const CommandResult run = RunCommandWithErrors(HostLine("Files"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
        "wav audio/x-wav 4 started endOfMedia\n"
        "deallocated 200 wav audio/x-wav 4 started endOfMedia\n"
        "source audio/x-wav 4 started endOfMedia\n"
        "source read 6444 of 6444 connected false started false\n"
        "signature audio/wav 4 started endOfMedia\n"
        "no stream refused\n"
        "done\n")
        << run.errors;
}

// An MP3 of 0.6 s with ID3 tags in the device root's music folder, the file
// "file:///root1/music/tone.mp3" names.
void MakeMp3(const TestDeviceRoot& root)
{
    const std::string path = root.FsPath("My Documents/music/tone.mp3");
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(RunCommand({ "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=0.6", "-ac", "1", "-ar", "22050",
                             "-metadata", "title=Tone", "-metadata", "artist=Tests", "-metadata",
                             "copyright=Mivrel 2026", "-metadata", "date=2026", path })
                  .exitCode,
        0);
}

// An MP3 from a file URL through the stream handler and the control player: its tags, its
// listener's events in order, loops, media time, volume and mute, deallocate while started, and a
// player left looping when the MIDlet ends, which the run's end closes.
TEST_F(MediaRun, AnMp3FromAFileUrlPlaysWithItsListenersEventsInOrder)
{
    MakeMp3(m_root);
    Install("FileUrl");
    setenv("MIVREL_PERMISSION_ANSWER", "allow", 1);
    const CommandResult run = RunCommandWithErrors(HostLine("FileUrl"));
    unsetenv("MIVREL_PERMISSION_ANSWER");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
        "realized 200 audio/mp3\n"
        // The ID3 tags through the graph's tags and the control's attributes.
        "tags author=Tests title=Tone copyright=Mivrel 2026 date=2026 none null record null\n"
        "prefetched 300 6\n"
        "played 300 started endOfMedia\n"
        "volume 40 true false\n"
        "looped started endOfMedia started endOfMedia\n"
        "time 3 3\n"
        "from time started endOfMedia\n"
        "deallocated 200 started stopped\n"
        "again 300 started endOfMedia\n"
        "closed 0 closed\n"
        "states 0 200>0\n"
        "left 400\n"
        "done\n")
        << run.errors;
    EXPECT_NE(run.errors.find("permission prompt for javax.microedition.io.Connector.file.read"),
        std::string::npos)
        << run.errors;
}

// An unsigned suite asks the user for a file or http locator: refused, createPlayer throws
// SecurityException; allowed, the player is made. No capture device either way.
TEST_F(MediaRun, LocatorsNeedTheirPermissionsFromAnUnsignedSuite)
{
    MakeMp3(m_root);
    Install("Locators");
    struct Case {
        const char* answer;
        const char* output;
    };
    const Case cases[] = {
        { "refuse", "file refused\nhttp refused\ncapture unserved\ndone\n" },
        { "allow", "file allowed\nhttp allowed\ncapture unserved\ndone\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        setenv("MIVREL_PERMISSION_ANSWER", c.answer, 1);
        const CommandResult run = RunCommandWithErrors(HostLine("Locators"));
        unsetenv("MIVREL_PERMISSION_ANSWER");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output) << run.errors;
        for (const char* permission :
            { "javax.microedition.io.Connector.file.read", "javax.microedition.io.Connector.http" })
            EXPECT_NE(run.errors.find(std::string("permission prompt for ") + permission),
                std::string::npos)
                << permission;
    }
}

} // namespace
