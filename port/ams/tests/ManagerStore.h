// A device root with the manager's store, filled by mivrel-install from suites made at test
// time (descriptor and archive, with icons made by ImageMagick).
#pragma once

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/CommonControls.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace amstest {

using namespace platform::testsupport;
namespace fs = std::filesystem;

// Builds real suites on disk, installs them with the install tool and reads the resulting store
// through the manager's list. SetUp prepares the device root; a test then describes a suite in a
// SuiteSpec and passes it to Install, which produces pictures, manifest, archive and descriptor in
// that order. Start opens the store and loads the list, and must come before the lookups by name
// and icon. The raw bytes of files, archive entries and stored icons all come back as strings, so
// they can be compared directly.
inline std::string ReadBytes(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct SuiteSpec {
    std::string name;
    std::string vendor;
    std::string suiteIcon; // "MIDlet-Icon", empty for none
    // The length of this vector sets the number of MIDlets; an empty entry still makes a MIDlet,
    // just one without an icon.
    std::vector<std::string> midletIcons; // one per MIDlet, empty for none
    // These lines go into both the manifest and the descriptor, which is why each must bring its
    // own line end.
    std::string extra = {}; // more attribute lines, each ending in "\n"
    bool jarAlone = false; // installed from the JAR, its manifest serving as the descriptor
};

class ManagerStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({}));
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_TRUE(WriteRomOverlay(m_root));
        std::ofstream(m_root.Path() + "/disk.conf") << "free_bytes=5000000000\n";
        LocaleMgr_Init(platform::win::ProgramModule());
        InitCommonControls();
    }

    void TearDown() override
    {
        // The list is closed only if Start got past InitAppManager; a test that merely installs
        // has nothing to close.
        if (m_started)
            cQzmsList::Uninit();
        LocaleMgr_ResetForTests();
    }

    // Installs from a descriptor and its archive; returns the archive's path.
    std::string Install(const SuiteSpec& spec)
    {
        // The folder is named after the suite, so installing the same name again reuses it along
        // with the pictures already there.
        const fs::path dir = m_root.Path() + "/suites/" + spec.name;
        fs::create_directories(dir / "files/icons");
        std::ofstream(dir / "files/Run.class") << "not run here";
        std::string midlets;
        for (size_t i = 0; i < spec.midletIcons.size(); ++i) {
            const std::string& icon = spec.midletIcons[i];
            // Icons "a.png" and "" give "MIDlet-1: Game1, /icons/a.png, Run" and "MIDlet-2: Game2,
            // , Run". Every MIDlet names the same class, so one placeholder file serves them all.
            midlets += "MIDlet-" + std::to_string(i + 1) + ": Game" + std::to_string(i + 1) + ", "
                + (icon.empty() ? "" : "/icons/" + icon) + ", Run\n";
        }
        std::vector<std::string> pictures = spec.midletIcons;
        pictures.push_back(spec.suiteIcon);
        int shade = 40;
        for (const std::string& picture : pictures) {
            // A picture named twice is drawn once and shared.
            if (picture.empty() || fs::exists(dir / "files/icons" / picture))
                continue;
            // Each new picture gets its own red value, 90, 140, 190, 240, so that different icons
            // have different bytes. Up to four new pictures in one call stay within the 0 to 255
            // range of a colour.
            shade += 50;
            const std::string colour = "rgb(" + std::to_string(shade) + ",30,200)";
            EXPECT_EQ(RunCommand({ "convert", "-size", "12x9", "xc:" + colour,
                                     (dir / "files/icons" / picture).string() })
                          .exitCode,
                0);
        }
        std::string attributes = "MIDlet-Name: " + spec.name + "\nMIDlet-Vendor: " + spec.vendor
            + "\nMIDlet-Version: 1.0\n" + midlets;
        if (!spec.suiteIcon.empty())
            attributes += "MIDlet-Icon: /icons/" + spec.suiteIcon + "\n";
        attributes += spec.extra;
        const std::string manifest = (dir / "manifest.mf").string();
        std::ofstream(manifest) << attributes
                                << "MicroEdition-Profile: MIDP-2.0\n"
                                   "MicroEdition-Configuration: CLDC-1.1\n";
        const std::string jar = (dir / (spec.name + ".jar")).string();
        // The -C option makes entry names relative to "files", so a picture is stored as
        // icons/a.png, matching the /icons/a.png in the attributes.
        EXPECT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", (dir / "files").string(), "." })
                      .exitCode,
            0);
        const std::string jad = (dir / (spec.name + ".jad")).string();
        // The descriptor repeats the manifest's attributes and adds the archive's name and size,
        // so the archive must already exist.
        std::ofstream(jad) << attributes << "MIDlet-Jar-URL: " << spec.name
                           << ".jar\nMIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        const CommandResult installed
            = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, spec.jarAlone ? jar : jad });
        EXPECT_EQ(installed.exitCode, 0) << installed.errors;
        return jar;
    }

    void Start()
    {
        ASSERT_TRUE(InitAppManager());
        // Set only once the store is open, because TearDown relies on it.
        m_started = true;
        cQzmsList::Update();
    }

    // Gives the position of the first suite with exactly this name, or -1 if there is none. The
    // position belongs to the list as it is now, so look it up again after an update.
    int32_t IndexOf(const std::string& name)
    {
        const auto& suites = cQzmsList::Suites();
        for (size_t i = 0; i < suites.size(); ++i)
            if (name == suites[i].name)
                return static_cast<int32_t>(i);
        return -1;
    }

    SuiteRecord Record(const std::string& name)
    {
        SuiteRecord record {};
        // The name is added to the failure text, since an index alone would not tell which suite
        // was meant.
        EXPECT_EQ(cQzmsList::GetRecordByIndex(IndexOf(name), &record), 1) << name;
        return record;
    }

    std::string Icon(const SuiteRecord& record, int32_t midlet)
    {
        ByteArray icon;
        // A marker text instead of an empty string keeps "no icon" apart from an icon without
        // bytes.
        if (!cQzmsList::GetMidletIcon(&record, midlet, &icon))
            return "<none>";
        return std::string(
            reinterpret_cast<const char*>(icon.GetData()), static_cast<size_t>(icon.GetSize()));
    }

    static std::string Unzip(const std::string& jar, const std::string& entry)
    {
        // With -p, unzip writes just the entry's contents to its output, with no file names or
        // messages mixed in.
        return RunCommand({ "unzip", "-p", jar, entry }).output;
    }

    TestDeviceRoot m_root;
    bool m_started = false;
};

} // namespace amstest
