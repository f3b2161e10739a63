// A device with one installed suite ("Game" by "Maker", id 0, root "gfs://java/") that the VM is
// about to run: the store started, the MIDP pool made as the VM runner makes it, the suite's
// descriptor text stored and the running suite id set.
#pragma once

#include "qzc/src/qzmm_midpMalloc.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "wbx/src/kjava/VmQueues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qzfstest {

// The protection domains of qzc/src/tests/permission_domains.py ("unsigned" 0, "trusted" 1, and
// "short" 2, cut one byte short), as files of the ROM image.
inline std::map<std::string, std::string> PermissionDomainFiles()
{
    const auto dir = std::filesystem::temp_directory_path()
        / ("mivrel-domains-" + std::to_string(std::random_device {}()));
    const char* source = std::getenv("MIVREL_SOURCE_DIR");
    std::map<std::string, std::string> files;
    if (!source)
        return files;
    const auto result = platform::testsupport::RunCommand(
        { "python3", std::string(source) + "/qzc/src/tests/permission_domains.py", dir.string() });
    EXPECT_EQ(result.exitCode, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), dir).generic_string()]
                = ReadHost(entry.path().string());
    }
    std::filesystem::remove_all(dir);
    return files;
}

class RunningSuite {
public:
    // `jad`: the suite's descriptor text; `rom`: further files of the ROM image.
    explicit RunningSuite(
        const std::string& jad = "", const std::map<std::string, std::string>& rom = {})
    {
        std::string seed(4096, '\0');
        seed[10] = 1;
        auto files = rom;
        files["midlet/_suites.idx"] = seed;
        EXPECT_EQ(fs.LoadOverlay(files), 0);
        EXPECT_EQ(qzms_init(0), 0);
        std::strcpy(record.name, "Game");
        std::strcpy(record.vendor, "Maker");
        std::strcpy(record.storageRoot, "gfs://java/");
        record.midletCount = 1;
        {
            QzmsStoreLock lock;
            int32_t id = -1;
            EXPECT_EQ(qzms_idx_addSuite(&record, &id), 0);
            EXPECT_TRUE(lock.Commit());
            record.suiteId = id;
        }
        WriteDescriptor(jad);
        EXPECT_EQ(midpInitMemory(pool.data(), static_cast<int32_t>(pool.size())), 0);
        ResetVmQueues();
        EXPECT_EQ(qzms_midlet_launch(record.suiteId, 0, nullptr), 0);
    }
    ~RunningSuite()
    {
        midpEndMemory();
        qzms_uninit();
    }
    RunningSuite(const RunningSuite&) = delete;
    RunningSuite& operator=(const RunningSuite&) = delete;

    std::string Host(const std::string& name) const
    {
        return fs.root.FsPath("Storage/X/java/" + name);
    }
    // Installs a further suite ("gfs://java/" as its root) and gives its id.
    int32_t AddSuite(const char* name, const char* vendor)
    {
        SuiteRecord other = record;
        std::strcpy(other.name, name);
        std::strcpy(other.vendor, vendor);
        QzmsStoreLock lock;
        int32_t id = -1;
        EXPECT_EQ(qzms_idx_addSuite(&other, &id), 0);
        EXPECT_TRUE(lock.Commit());
        return id;
    }
    // Makes the suite of this id the one the VM is about to run.
    void Launch(int32_t suiteId)
    {
        ResetVmQueues();
        EXPECT_EQ(qzms_midlet_launch(suiteId, 0, nullptr), 0);
    }
    // The suite's domain in its record.
    void SetDomain(int32_t domainId)
    {
        record.domainId = domainId;
        QzmsStoreLock lock;
        EXPECT_EQ(qzms_idx_updateSuite(&record, record.suiteId), 0);
        EXPECT_TRUE(lock.Commit());
    }

    FileSystem fs;
    SuiteRecord record {};

private:
    void WriteDescriptor(const std::string& jad)
    {
        const std::string manifest = "MIDlet-Name: Game\n";
        const uint32_t lengths[3]
            = { static_cast<uint32_t>(manifest.size()), static_cast<uint32_t>(jad.size()), 0 };
        ASSERT_EQ(qzms_raw_create(record.suiteId, 3, lengths), 0);
        ASSERT_EQ(qzms_raw_writeItem(0, "META-INF/MANIFEST.MF", manifest.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_writeItem(1, "__JAD__", jad.data(), nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_writeItem(2, "/icon.png", "", nullptr, 0), 0);
        ASSERT_EQ(qzms_raw_commit(1), 0);
    }

    std::vector<uint8_t> pool = std::vector<uint8_t>(204800);
};

} // namespace qzfstest
