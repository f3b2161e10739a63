// The suite the host's tests start: one suite (id 0, "Road" by "Mivrel Tests") of the test
// MIDlets "Stays" (index 0), "Ends" (index 1), "Keys" (index 2, a canvas that prints its
// keys) and "Commands" (index 3, a canvas whose commands change as they run), installed with the
// store's own functions into the test's device root, with the store
// closed again afterwards.
#pragma once

#include "qzc/src/qzms.h"
#include "qzc/src/tests/QzfsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace host_test {

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The index record, the descriptor file with the two MIDlets, the data file with the descriptor
// text, and the JAR under the suites' directory.
inline void InstallTestSuite(
    const platform::testsupport::TestDeviceRoot& root, const std::string& moreAttributes = "")
{
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", u"\\Storage\\X\\java", 1);
    InitGfsPhysicalRoots();
    qzfs_init();
    std::string seed(4096, '\0');
    seed[10] = 1; // one page, no suites
    qzfstest::BuildOverlay(
        { { "midlet/_suites.idx", seed } }, root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin"));
    ASSERT_EQ(kjava_fs_romExtFile_init(qzfstest::kOverlayPath), 0);
    ASSERT_EQ(qzms_init(0), 0);
    const std::string jar = ReadFileBytes(MIVREL_TESTMIDLET_JAR);
    ASSERT_FALSE(jar.empty());
    SuiteRecord record {};
    std::strcpy(record.name, "Road");
    std::strcpy(record.vendor, "Mivrel Tests");
    std::strcpy(record.version, "1.0");
    std::strcpy(record.storageRoot, "gfs://java/");
    record.jarSize = static_cast<int32_t>(jar.size());
    record.midletCount = 4;
    int32_t id = -1;
    {
        QzmsStoreLock lock;
        ASSERT_EQ(qzms_idx_addSuite(&record, &id), 0);
        ASSERT_TRUE(lock.Commit());
    }
    ASSERT_EQ(id, 0);
    const std::string jad = "MIDlet-Name: Road\nMIDlet-Vendor: Mivrel Tests\n"
                            "MIDlet-Version: 1.0\nMIDlet-1: Stays, , Stays\n"
                            "MIDlet-2: Ends, , Ends\nMIDlet-3: Keys, , Keys\n"
                            "MIDlet-4: Commands, , Commands\n"
        + moreAttributes;
    const std::string manifest = "Manifest-Version: 1.0\n" + jad;
    const uint32_t lengths[2]
        = { static_cast<uint32_t>(manifest.size()), static_cast<uint32_t>(jad.size()) };
    ASSERT_EQ(qzms_raw_create(id, 2, lengths), 0);
    ASSERT_EQ(qzms_raw_writeItem(0, "META-INF/MANIFEST.MF", manifest.data(), nullptr, 0), 0);
    ASSERT_EQ(qzms_raw_writeItem(1, "__JAD__", jad.data(), nullptr, 0), 0);
    ASSERT_EQ(qzms_raw_commit(1), 0);
    ASSERT_EQ(qzms_jdx_open(id), 0);
    SuiteDescriptorInfo info {};
    std::strcpy(info.jarLocation, "gfs://java/0.jar");
    info.jadSize = static_cast<uint32_t>(jad.size());
    info.jarSize = static_cast<uint32_t>(jar.size());
    info.midletCount = 4;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    const char* names[] = { "Stays", "Ends", "Keys", "Commands" };
    for (int32_t n = 0; n < 4; ++n) {
        MidletInfo midlet {};
        const char* name = names[n];
        std::strcpy(midlet.midletName, name);
        std::strcpy(midlet.className, name);
        ASSERT_EQ(qzms_jdx_setMidletInfo(n, &midlet), 0);
    }
    ASSERT_EQ(qzms_jdx_close(1), 0);
    qzfstest::WriteHost(root.FsPath("Storage/X/java/0.jar"), jar);
    qzms_uninit();
    qzfs_fin();
}

} // namespace host_test
