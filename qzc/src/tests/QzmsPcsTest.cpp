// Protection domains read in place from the image, their lookups and rules, the checks against a
// short image file, and a suite's saved states in its settings file.
#include "qzc/src/qzms_pcs.h"

#include "qzc/src/SuiteSignature.h"
#include "qzc/src/tests/RunningSuite.h"
#include "qzc/src/tests/SuitePki.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qzfstest;

namespace {

class Domains : public ::testing::Test {
protected:
    void SetUp() override { m_suite = std::make_unique<RunningSuite>("", PermissionDomainFiles()); }
    void TearDown() override
    {
        // The domain's tables are read in place from the ROM image, so the domain is unloaded
        // while the suite and its file system still exist.
        qzms_pcs_unloadDomain();
        m_suite.reset();
    }
    // The suite's settings file: its domain and states.
    void SaveSettings(int32_t domainId, const std::vector<uint32_t>& states)
    {
        // The header goes in before the states because setStates gets a bare pointer and the count
        // has to come from the header. Closing with 1 writes the file; a failed ASSERT leaves only
        // this helper, and the calling test runs on.
        ASSERT_EQ(qzms_mss_open(m_suite->record.suiteId), 0);
        ASSERT_EQ(qzms_mss_setHeader(domainId, static_cast<int32_t>(states.size())), 0);
        ASSERT_EQ(qzms_mss_setStates(states.data()), 0);
        ASSERT_EQ(qzms_mss_close(1), 0);
    }
    std::string Text(int32_t id)
    {
        const char* text = nullptr;
        int32_t length = 0;
        if (qzms_pcs_getResourceString(id, &text, &length) != 0)
            return "<none>";
        return std::string(text, static_cast<size_t>(length));
    }
    std::unique_ptr<RunningSuite> m_suite;
};

} // namespace

TEST_F(Domains, LoadByIdAndByTheSuitesSettings)
{
    EXPECT_EQ(qzms_pcs_getDomainPermissionCount(), -1) << "nothing loaded";
    // The second argument says what the first one is: with 2 it is a domain id, with 1 a suite id
    // whose settings file names the domain.
    EXPECT_EQ(qzms_pcs_loadDomain(3, 2), -1) << "one past the last domain";
    EXPECT_EQ(qzms_pcs_loadDomain(-1, 2), -1);
    EXPECT_EQ(qzms_pcs_loadDomain(2, 2), -1) << "a domain file short of its tables";
    EXPECT_EQ(qzms_pcs_getDomainGroupCount(), -1);

    ASSERT_EQ(qzms_pcs_loadDomain(1, 2), 0);
    EXPECT_EQ(qzms_pcs_getDomainPermissionCount(), 5);
    EXPECT_EQ(qzms_pcs_getDomainGroupCount(), 3);
    // The 7s are no state of this domain, so an entry that loadStates left alone would show up in
    // the comparison.
    std::vector<uint32_t> states(5, 7);
    ASSERT_EQ(qzms_pcs_loadStates(states.data()), 0);
    EXPECT_EQ(states, (std::vector<uint32_t> { 2, 2, 4, 8, kQzmsNoGroupState }))
        << "by id: the groups' defaults, 1024 for a group the domain lacks";
    EXPECT_EQ(qzms_pcs_saveStates(states.data()), 0) << "by id nothing is saved";

    // Without a settings file the suite is in domain 0 and its states stay as they were.
    ASSERT_EQ(qzms_pcs_loadDomain(m_suite->record.suiteId, 1), 0);
    // Here the 7s must survive: the call succeeds but writes nothing, so a caller has to fill the
    // buffer beforehand.
    states.assign(5, 7);
    ASSERT_EQ(qzms_pcs_loadStates(states.data()), 0);
    EXPECT_EQ(states, std::vector<uint32_t>(5, 7));

    SaveSettings(1, { 0x11, 0x12, 0x13, 0x14, 0x15 });
    // The suite's domain is looked up at load time, so the new settings count only after a second
    // load. That load replaces domain 0 with no unload in between.
    ASSERT_EQ(qzms_pcs_loadDomain(m_suite->record.suiteId, 1), 0);
    ASSERT_EQ(qzms_pcs_loadStates(states.data()), 0);
    EXPECT_EQ(states, (std::vector<uint32_t> { 0x11, 0x12, 0x13, 0x14, 0x15 }));
    EXPECT_EQ(qzms_isTrustedDomain(1), 1);
    EXPECT_EQ(qzms_isTrustedDomain(0), 0);
    EXPECT_EQ(qzms_pcs_unloadDomain(), 0);
    EXPECT_EQ(qzms_pcs_loadStates(states.data()), -1);
}

TEST_F(Domains, StatesTravelThroughTheSettingsFileBoundedByTheDomain)
{
    // A settings file with more states than the domain has permissions.
    std::vector<uint32_t> stored(9);
    for (uint32_t i = 0; i < stored.size(); ++i)
        stored[i] = 0x100 + i;
    SaveSettings(0, stored);
    ASSERT_EQ(qzms_pcs_loadDomain(m_suite->record.suiteId, 1), 0);
    // Room for the five permissions of domain 0 only. loadStates is not told the buffer's size, so
    // copying all nine stored states would write past its end.
    std::vector<uint32_t> states(5);
    ASSERT_EQ(qzms_pcs_loadStates(states.data()), 0);
    EXPECT_EQ(states, (std::vector<uint32_t> { 0x100, 0x101, 0x102, 0x103, 0x104 }));

    const std::vector<uint32_t> changed = { 1, 2, 3, 4, 5 };
    // Saving replaces the first five states and must carry over the four that the domain does not
    // know.
    ASSERT_EQ(qzms_pcs_saveStates(changed.data()), 0);
    const std::string mss = ReadHost(m_suite->Host("0.mss"));
    // The file is a 12-byte header and 4 bytes for each state, 48 bytes for nine. The size is
    // asserted first so that the copy of 36 bytes below stays inside the string.
    ASSERT_EQ(mss.size(), 12u + 4 * 9);
    std::vector<uint32_t> onDisk(9);
    std::memcpy(onDisk.data(), mss.data() + 12, 36);
    EXPECT_EQ(onDisk, (std::vector<uint32_t> { 1, 2, 3, 4, 5, 0x105, 0x106, 0x107, 0x108 }));
}

TEST_F(Domains, LookupsReadTheTablesInPlace)
{
    ASSERT_EQ(qzms_pcs_loadDomain(0, 2), 0);
    QzmsPermissionInfo info {};
    ASSERT_EQ(qzms_pcs_getPermissionInfo(2, &info, 0xFF), 0);
    EXPECT_EQ(info.nameTextId, 2);
    EXPECT_EQ(info.group, 1);
    EXPECT_EQ(info.defaultState, 4);
    EXPECT_EQ(info.interactionModes, 6);
    EXPECT_EQ(info.titleTextId, 7);
    EXPECT_EQ(info.messageTextId, 8);
    QzmsPermissionInfo only {};
    // A marker that must survive, since the mask asks for the group field alone.
    only.defaultState = -5;
    ASSERT_EQ(qzms_pcs_getPermissionInfo(0, &only, kQzmsInfoGroup), 0);
    EXPECT_EQ(only.defaultState, -5) << "only the fields of the mask";
    EXPECT_EQ(qzms_pcs_getPermissionInfo(5, &info, 0xFF), -1);
    EXPECT_EQ(qzms_pcs_getPermissionInfo(0, nullptr, 0xFF), -1);

    QzmsPermissionInfo group {};
    ASSERT_EQ(qzms_pcs_getGroupInfo(0, &group, 0xFF), 0);
    EXPECT_EQ(group.permissionCount, 2);
    EXPECT_EQ(group.furtherTextId, 6);
    EXPECT_EQ(qzms_pcs_getGroupInfo(3, &group, 0xFF), -1);
    // getGroupPermissions takes no length, so the array must have room for the group's
    // permissionCount, 2 for group 0 as read above.
    int32_t members[2] = {};
    ASSERT_EQ(qzms_pcs_getGroupPermissions(0, members), 0);
    EXPECT_EQ(members[0], 0);
    EXPECT_EQ(members[1], 1);

    EXPECT_EQ(Text(0), "javax.microedition.io.Connector.http");
    EXPECT_EQ(Text(14), "Record sound?") << "the last text";
    EXPECT_EQ(Text(15), "<none>");
    EXPECT_EQ(Text(-1), "<none>");
}

TEST_F(Domains, GroupAndExclusiveRulesMatchOnTheLowByteOfTheMode)
{
    ASSERT_EQ(qzms_pcs_loadDomain(0, 2), 0);
    // 0x301 has the low byte 1 and so finds the rules of mode 1. A null array with room for 0 just
    // asks for the count.
    EXPECT_EQ(qzms_pcs_getGroupRules(0, 0x301, nullptr, 0), 2);
    QzmsGroupRule rules[1] = {};
    // The result is the number of matching rules, not of those copied: 2 comes back although only
    // one fits. A mode without rules gives 0, an unknown group -1.
    EXPECT_EQ(qzms_pcs_getGroupRules(0, 1, rules, 1), 2);
    EXPECT_EQ(rules[0].relatedGroup, 2);
    EXPECT_EQ(rules[0].relatedState, 1);
    EXPECT_EQ(qzms_pcs_getGroupRules(0, 2, nullptr, 0), 0);
    EXPECT_EQ(qzms_pcs_getGroupRules(3, 1, nullptr, 0), -1);

    // The structure is both question and answer. The first four values ask for group 0 in 0x104
    // beside group 1 in 4, and 0x104 matches the rule for 4 by its low byte; the zeros behind them
    // are filled in from the rule found.
    QzmsExclusiveRule rule { 0, 0x104, 1, 4, 0, 0, 0, 0, 0, 0 };
    ASSERT_EQ(qzms_pcs_findExclusiveRule(&rule), 0);
    EXPECT_EQ(rule.kind, 2);
    EXPECT_EQ(rule.stateToApply, 8);
    EXPECT_EQ(rule.alertTitleTextId, 9);
    EXPECT_EQ(rule.secondChoiceTextId, 12);
    QzmsExclusiveRule other { 0, 4, 1, 2, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(qzms_pcs_findExclusiveRule(&other), -1);
}

TEST_F(Domains, ATextOutsideItsFileIsRefused)
{
    auto files = PermissionDomainFiles();
    std::string& texts = files["midlet/permission/resource/en_US.dat"];
    // The offsets start behind a 4-byte count, so entry 14 lies at 4 + 4 * 14 = byte 60. The
    // domain still loads, and only the text with the bad offset is refused.
    texts[4 + 4 * 14] = static_cast<char>(0xF0); // the last text's offset past the end
    // The old suite has to go first. A plain assignment would build the new one before destroying
    // the old, whose destructor would then shut down the store and the memory pool just set up.
    m_suite.reset();
    m_suite = std::make_unique<RunningSuite>("", files);
    ASSERT_EQ(qzms_pcs_loadDomain(0, 2), 0);
    EXPECT_EQ(Text(13), "Recording");
    EXPECT_EQ(Text(14), "<none>");

    // `texts` still refers into `files`, so the next suite gets the shortened file: 16 bytes, room
    // for three offsets where 15 are claimed. This time the load itself fails.
    texts.resize(4 + 4 * 3); // the count claims more offsets than the file holds
    m_suite.reset();
    m_suite = std::make_unique<RunningSuite>("", files);
    EXPECT_EQ(qzms_pcs_loadDomain(0, 2), -1);
}

// The manager's permission groups of an installed suite, over the fixture's domain 0: groups
// 0 {0, 1} modes 0x0F, 1 {2} modes 0x06, 2 {3} modes 0x0C; binding (0, 1) -> group 2 state 1;
// restriction (0, 4) beside group 1 in 4.
TEST_F(Domains, GroupValuesOfAnInstalledSuite)
{
    const int32_t suite = m_suite->record.suiteId;
    SaveSettings(0, { 0x12, 0x12, 0x04, 0x08, 1024 });
    EXPECT_EQ(qzms_pcs_getGroupCount(suite), 3);

    QzmsPcsGroupInfo info {};
    ASSERT_EQ(qzms_pcs_getGroupValue(suite, 0, &info), 0);
    EXPECT_EQ(info.group, 0);
    EXPECT_EQ(info.nameTextId, 4);
    EXPECT_STREQ(info.name, "Net Access");
    // The stored 0x12 is mode 2 with the flag 0x10, and only the mode is reported.
    EXPECT_EQ(info.current, 2);
    EXPECT_EQ(info.allowed, 0x0F);
    EXPECT_EQ(qzms_pcs_getGroupValue(suite, 3, &info), -1);
    EXPECT_STREQ(qzms_pcs_getErrorText(), "Failed to retrieve group information.");
    EXPECT_EQ(qzms_pcs_getGroupValue(suite + 50, 0, &info), -2) << "no such suite";
    EXPECT_STREQ(qzms_pcs_getErrorText(), "Corrupt MIDlet suite.");

    // 0x102 is 0x100 on top of mode 2. The bit in the group's first permission is enough to report
    // 256 in place of the mode, though the second permission holds a plain 2.
    SaveSettings(0, { 0x102, 0x02, 0x04, 0x08, 1024 });
    ASSERT_EQ(qzms_pcs_getGroupValue(suite, 0, &info), 0);
    EXPECT_EQ(info.current, 256) << "a fixed state";
}

TEST_F(Domains, GroupValueChangesFollowTheRulesAndTheFlags)
{
    const int32_t suite = m_suite->record.suiteId;
    // Reads the states back through a fresh load, so the comparisons see what reached the file.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    auto states = [&] {
        std::vector<uint32_t> out(5);
        EXPECT_EQ(qzms_pcs_loadDomain(suite, 1), 0);
        EXPECT_EQ(qzms_pcs_loadStates(out.data()), 0);
        qzms_pcs_unloadDomain();
        return out;
    };

    // A restriction refuses and leaves the file byte for byte.
    SaveSettings(0, { 0x12, 0x12, 0x04, 0x08, 1024 });
    const std::string before = ReadHost(m_suite->Host("0.mss"));
    // Group 1 stands at 0x04, and the restriction forbids group 0 in 4 beside it.
    EXPECT_EQ(qzms_pcs_setGroupValue(suite, 0, 4), -3);
    EXPECT_STREQ(qzms_pcs_getErrorText(), "Restriction for group 0 and 1.");
    EXPECT_EQ(ReadHost(m_suite->Host("0.mss")), before);

    // A mode the group does not allow is refused.
    EXPECT_EQ(qzms_pcs_setGroupValue(suite, 1, 1), -1);
    EXPECT_EQ(ReadHost(m_suite->Host("0.mss")), before);

    // Mode 1 binds group 2 to state 1; without 0x30 bits the flags stay.
    ASSERT_EQ(qzms_pcs_setGroupValue(suite, 0, 1), 0);
    EXPECT_EQ(states(), (std::vector<uint32_t> { 0x11, 0x11, 0x04, 0x01, 1024 }));
    // 17 (mode 1 with 0x10) and 0x21 replace the flags.
    ASSERT_EQ(qzms_pcs_setGroupValue(suite, 0, 0x21), 0);
    EXPECT_EQ(states(), (std::vector<uint32_t> { 0x21, 0x21, 0x04, 0x01, 1024 }));
    ASSERT_EQ(qzms_pcs_setGroupValue(suite, 1, 2), 0);
    EXPECT_EQ(states()[2], 0x02u);
}

TEST_F(Domains, DomainNamesComeFromTheCertificateTable)
{
    auto files = PermissionDomainFiles();
    files["midlet/permission/CertificateTable.txt"]
        = suitepki::CertificateTableFile("3\tOperator\tO=Op\n");
    m_suite.reset();
    m_suite = std::make_unique<RunningSuite>("", files);
    // No domain is loaded in this test: the name comes from the table's row for id 3, and an id
    // without a row is called "untrusted".
    EXPECT_EQ(GetDomainNameById(3), u"Operator");
    EXPECT_EQ(GetDomainNameById(7), u"untrusted");
}
