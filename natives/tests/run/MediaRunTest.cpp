// Media MIDlets installed by mivrel-install and run in a real Mivrel_VM: a tone sequence through
// ToneControl with its PlayerListener's events in order, loops, media times, volume and mute,
// deallocate and close in every state, single tones, and a player left playing at the end.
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
// STARTED then END_OF_MEDIA.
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
        "done\n")
        << run.errors;
}

} // namespace
