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
#include <vector>

namespace host_test {

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A further suite of the test JAR: its MIDlets by class name, its protection domain, and the
// attribute data of a JAD or, installed from its JAR alone, none.
struct SuiteToInstall {
    std::string name;
    std::string vendor = "Mivrel Tests";
    std::vector<std::string> midlets;
    int32_t domainId = 0;
    bool withDescriptor = true;
    std::string moreAttributes;
};

// Installs the suite into the store the root's overlay holds; its id.
inline int32_t InstallSuite(
    const platform::testsupport::TestDeviceRoot& root, const SuiteToInstall& suite)
{
    InitGfsPhysicalRoots();
    qzfs_init();
    int32_t id = -1;
    [&] {
        ASSERT_EQ(kjava_fs_romExtFile_init(qzfstest::kOverlayPath), 0);
        ASSERT_EQ(qzms_init(0), 0);
        const std::string jar = ReadFileBytes(MIVREL_TESTMIDLET_JAR);
        ASSERT_FALSE(jar.empty());
        SuiteRecord record {};
        std::strcpy(record.name, suite.name.c_str());
        std::strcpy(record.vendor, suite.vendor.c_str());
        std::strcpy(record.version, "1.0");
        std::strcpy(record.storageRoot, "gfs://java/");
        record.domainId = suite.domainId;
        record.jarSize = static_cast<int32_t>(jar.size());
        record.midletCount = static_cast<int32_t>(suite.midlets.size());
        {
            QzmsStoreLock lock;
            ASSERT_EQ(qzms_idx_addSuite(&record, &id), 0);
            ASSERT_TRUE(lock.Commit());
        }
        std::string jad = "MIDlet-Name: " + suite.name + "\nMIDlet-Vendor: " + suite.vendor
            + "\nMIDlet-Version: 1.0\n";
        for (size_t n = 0; n < suite.midlets.size(); ++n)
            jad += "MIDlet-" + std::to_string(n + 1) + ": " + suite.midlets[n] + ", , "
                + suite.midlets[n] + "\n";
        jad += suite.moreAttributes;
        const std::string manifest = "Manifest-Version: 1.0\n" + jad;
        if (!suite.withDescriptor)
            jad.clear();
        // Item 1 stays empty for a suite from its JAR alone, as the installer writes it.
        const uint32_t lengths[2]
            = { static_cast<uint32_t>(manifest.size()), static_cast<uint32_t>(jad.size()) };
        ASSERT_EQ(qzms_raw_create(id, 2, lengths), 0);
        ASSERT_EQ(qzms_raw_writeItem(0, "META-INF/MANIFEST.MF", manifest.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_writeItem(1, "__JAD__", jad.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_commit(1), 0);
        ASSERT_EQ(qzms_jdx_open(id), 0);
        SuiteDescriptorInfo info {};
        const std::string location = "gfs://java/" + std::to_string(id) + ".jar";
        std::strcpy(info.jarLocation, location.c_str());
        info.jadSize = static_cast<uint32_t>(jad.size());
        info.jarSize = static_cast<uint32_t>(jar.size());
        info.midletCount = static_cast<uint32_t>(suite.midlets.size());
        ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
        for (size_t n = 0; n < suite.midlets.size(); ++n) {
            MidletInfo midlet {};
            std::strcpy(midlet.midletName, suite.midlets[n].c_str());
            std::strcpy(midlet.className, suite.midlets[n].c_str());
            ASSERT_EQ(qzms_jdx_setMidletInfo(static_cast<int32_t>(n), &midlet), 0);
        }
        ASSERT_EQ(qzms_jdx_close(1), 0);
        qzfstest::WriteHost(root.FsPath("Storage/X/java/" + std::to_string(id) + ".jar"), jar);
    }();
    qzms_uninit();
    qzfs_fin();
    return id;
}

// The store with the one suite "Road" (id 0) and its four MIDlets.
inline void InstallTestSuite(
    const platform::testsupport::TestDeviceRoot& root, const std::string& moreAttributes = "")
{
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", u"\\Storage\\X\\java", 1);
    std::string seed(4096, '\0');
    seed[10] = 1; // one page, no suites
    qzfstest::BuildOverlay(
        { { "midlet/_suites.idx", seed } }, root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin"));
    SuiteToInstall road;
    road.name = "Road";
    road.midlets = { "Stays", "Ends", "Keys", "Commands" };
    road.moreAttributes = moreAttributes;
    ASSERT_EQ(InstallSuite(root, road), 0);
}

} // namespace host_test
