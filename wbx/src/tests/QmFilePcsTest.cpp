// The running suite's permissions over the domains of qzc/src/tests/permission_domains.py:
// declared permissions, states by domain and mode, the group and exclusive rules of a change,
// the dialog texts with their arguments, and the states the end of the run saves.
#include "wbx/src/qm_file_pcs.h"

#include "qzc/src/qzms_pcs.h"
#include "qzc/src/tests/RunningSuite.h"
#include "wbx/src/kjava/TckMode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qzfstest;

namespace {

// Permissions of the fixture: 0 http and 1 socket (group 0, default 2), 2 sms (group 1, default
// 4), 3 record (group 2, default 8), 4 without a name in a group the domain lacks.
const std::string kDescriptor
    = "MIDlet-Name: Game\n"
      "MIDlet-Vendor: Maker\n"
      "MIDlet-Version: 1.0\n"
      "MIDlet-Permissions: javax.microedition.io.Connector.http, "
      "javax.microedition.io.Conn\tector.sms\n"
      "MIDlet-Permissions-Opt: javax.microedition.media.control.RecordControl\n";

// A test calls Run, which writes the settings file and then starts a run, and TearDown ends it.
// Start and Stop are separate so that a test can end a run and begin another on the same suite,
// which keeps its files in between.
class Permissions : public ::testing::Test {
protected:
    // A run of the suite in `domainId` with its saved states.
    void Run(int32_t domainId, const std::vector<uint32_t>& saved = { 2, 2, 4, 8, 1024 })
    {
        m_suite = std::make_unique<RunningSuite>(kDescriptor, PermissionDomainFiles());
        m_suite->SetDomain(domainId);
        ASSERT_EQ(qzms_mss_open(m_suite->record.suiteId), 0);
        // setStates gets a bare pointer, so the number of states has to be given with the header
        // first: five for the default list.
        ASSERT_EQ(qzms_mss_setHeader(domainId, static_cast<int32_t>(saved.size())), 0);
        ASSERT_EQ(qzms_mss_setStates(saved.data()), 0);
        ASSERT_EQ(qzms_mss_close(1), 0);
        Start();
    }
    void Start()
    {
        ASSERT_EQ(qzms_pcs_loadDomain(m_suite->record.suiteId, 1), 0);
        initialize_qm_pcs(kDescriptor.data(), static_cast<int32_t>(kDescriptor.size()));
    }
    void Stop()
    {
        // Takes down what Start built in reverse order. It must also work with no run loaded,
        // since the last test has already stopped when TearDown calls this again.
        finalize_qm_pcs();
        qzms_pcs_unloadDomain();
    }
    void TearDown() override
    {
        // The mode is not part of the suite, so a test that turned it on would pass it on to the
        // next one in the process.
        SetTckMode(0);
        // The suite goes last: ending a run still writes the states to its settings file.
        Stop();
        m_suite.reset();
    }
    static std::vector<int32_t> States()
    {
        std::vector<int32_t> states;
        // Covers the fixture's five permissions by fixed index rather than by the reported count.
        for (int32_t i = 0; i < 5; ++i)
            states.push_back(QmMidp20PermissionGetState(i));
        return states;
    }
    // The states in the settings file, read as bytes.
    std::vector<uint32_t> SavedStates()
    {
        const std::string mss = ReadHost(m_suite->Host("0.mss"));
        std::vector<uint32_t> states;
        // The states start after 12 bytes of header. Five of them are read at 12, 16, 20, 24 and
        // 28; a rest shorter than 4 bytes is ignored.
        for (size_t at = 12; at + 4 <= mss.size(); at += 4) {
            uint32_t s = 0;
            // Little-endian, so the highest byte is shifted in first: 22 00 00 00 gives 0x22. The
            // cast keeps a byte from 0x80 up from being sign-extended.
            for (int b = 3; b >= 0; --b)
                s = (s << 8) | static_cast<uint8_t>(mss[at + static_cast<size_t>(b)]);
            states.push_back(s);
        }
        return states;
    }
    static std::u16string Message(int32_t index, const std::u16string& arguments)
    {
        char16_t buffer[kQmPermTextChars];
        const int32_t n = QmMidp20PermissionGetMessage(
            index, arguments.data(), static_cast<int32_t>(arguments.size()), buffer);
        // A failure (-1) becomes an empty string here, so a test that has to tell it from an empty
        // message must call the function itself.
        return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
    }
    std::unique_ptr<RunningSuite> m_suite;
};

using Ints = std::vector<int32_t>;

} // namespace

TEST_F(Permissions, StatesFollowTheDomainAndTheDeclarations)
{
    Run(0);
    EXPECT_EQ(QmMidp20PermissionGetNumPermissions(), 5);
    EXPECT_EQ(States(), (Ints { 2, 2, 4, 8, 1024 }))
        << "an unsigned suite needs no declarations; a permission without a name is 1024";
    // 5 is the first index past the declared permissions.
    EXPECT_EQ(QmMidp20PermissionGetState(5), -1);
    EXPECT_EQ(QmMidp20PermissionGetInteractionModes(2), 6);
    // Permission 4 exists and has a state, but the domain lacks its group, so there are no modes
    // to report.
    EXPECT_EQ(QmMidp20PermissionGetInteractionModes(4), -1);
    EXPECT_EQ(QmMidp20PermissionGetInteractionModes(-1), -1);
    Stop();

    // The domain is read when a run starts, hence the change between Stop and Start.
    m_suite->SetDomain(1);
    Start();
    // Only permission 1, the socket, appears in neither MIDlet-Permissions line, so it alone drops
    // from 2 to 1024. The sms name matches despite the tab inside it.
    EXPECT_EQ(States(), (Ints { 2, 1024, 4, 8, 1024 }))
        << "a signed suite gets what it declared (spaces and tabs removed), 1024 otherwise";
    // Takes effect in the middle of the run and covers even the permission without a group; the
    // index check still holds.
    SetTckMode(1);
    EXPECT_EQ(States(), (Ints { 256, 256, 256, 256, 256 }));
    EXPECT_EQ(QmMidp20PermissionGetState(5), -1);
}

TEST_F(Permissions, AChangeCarriesIntoRelatedGroups)
{
    Run(0);
    // 0x21 is mode 1 with bit 0x20. Setting permission 0 moves permission 1 too, as both are in
    // group 0, and the related groups get the same 0x20: 0x22 is state 2 with it.
    EXPECT_EQ(QmMidp20PermissionSetState(0, 0x21), 0);
    EXPECT_EQ(States(), (Ints { 0x21, 0x21, 0x22, 0x21, 1024 }))
        << "mode 1 of group 0 gives group 2 state 1 and group 1 state 2, with the answer bits";

    // A rule of a group for itself takes the place of the change, under the narrower mask.
    EXPECT_EQ(QmMidp20PermissionSetGroupState(1, 0, 0x200), 0x222);
    // The narrower mask clears 0x22 but leaves 0x200, so 0x222 becomes 0x200 | 8 = 0x208.
    EXPECT_EQ(QmMidp20PermissionSetState(2, 8), 0);
    EXPECT_EQ(QmMidp20PermissionGetState(2), 0x208);
    // Here the usual mask applies: 0x208 lies wholly within 0x33F, so nothing but the new 4 is
    // left.
    EXPECT_EQ(QmMidp20PermissionSetState(2, 4), 0);
    EXPECT_EQ(QmMidp20PermissionGetState(2), 4) << "0x33F clears the carried bits";
    EXPECT_EQ(QmMidp20PermissionSetState(9, 1), -1);
    EXPECT_EQ(QmMidp20PermissionSetGroupState(3, 0xF, 1), -1);
}

TEST_F(Permissions, AnExclusiveRuleAsksForAChoiceAndTheChoiceApplies)
{
    Run(0);
    // The result 2 means that a choice is pending. Nothing is changed until it is made, as the
    // unchanged states on the next line show.
    EXPECT_EQ(QmMidp20PermissionSetState(0, 4), 2) << "group 1 is at mode 4";
    EXPECT_EQ(States(), (Ints { 2, 2, 4, 8, 1024 }));
    char16_t title[kQmPermTextChars], first[kQmPermTextChars], second[kQmPermTextChars];
    EXPECT_EQ(QmMidp20PermissionGetAlertTitle(title), 9);
    EXPECT_EQ(std::u16string(title), u"Exclusive");
    int32_t firstLength = 0, secondLength = 0;
    // The choices are read by their returned lengths, while the title above is read up to its
    // terminating zero.
    EXPECT_EQ(QmMidp20PermissionGetExclusiveChoices(first, &firstLength, second, &secondLength), 1);
    EXPECT_EQ(std::u16string(first, static_cast<size_t>(firstLength)), u"Keep the network");
    EXPECT_EQ(std::u16string(second, static_cast<size_t>(secondLength)), u"Keep messaging");

    // Completes the change held back above: the requested 4 with 0x10 gives 0x14 for both
    // permissions of group 0, and group 1 goes from 4 to 8.
    EXPECT_EQ(QmMidp20PermissionSetExclusiveChoice(1), 0);
    EXPECT_EQ(States(), (Ints { 0x14, 0x14, 8, 8, 1024 }))
        << "group 0 at its requested mode with 0x10, group 1 at the rule's state";
    EXPECT_EQ(QmMidp20PermissionSetExclusiveChoice(1), -1) << "nothing pending any more";

    // A rule of another kind changes the states and leaves its alert.
    EXPECT_EQ(QmMidp20PermissionSetGroupState(0, 0xFF, 2), 2);
    // The result 1, unlike 2, leaves nothing to choose: the new state is already in place and a
    // message is ready to be shown.
    EXPECT_EQ(QmMidp20PermissionSetState(3, 2), 1);
    EXPECT_EQ(QmMidp20PermissionGetState(3), 2);
    char16_t message[kQmPermTextChars];
    EXPECT_EQ(QmMidp20PermissionGetAlertMessage(message), 17);

    // A choice left open is not taken into the next run.
    EXPECT_EQ(QmMidp20PermissionSetGroupState(1, 0xFF, 4), 4);
    // Group 1 had to go back to 4 first, since the choice above left it at 8; now the same change
    // meets the exclusive rule again.
    EXPECT_EQ(QmMidp20PermissionSetState(0, 4), 2);
    Stop();
    Start();
    EXPECT_EQ(QmMidp20PermissionSetExclusiveChoice(1), -1);
}

TEST_F(Permissions, TextsAndMessagesWithTheirArguments)
{
    Run(0);
    char16_t buffer[kQmPermTextChars];
    // The lengths do not count the terminating zero. An empty name gives 0, an index out of range
    // -1.
    ASSERT_EQ(QmMidp20PermissionGetPermissionName(1, buffer), 38);
    EXPECT_EQ(std::u16string(buffer), u"javax.microedition.io.Connector.socket");
    EXPECT_EQ(QmMidp20PermissionGetPermissionName(4, buffer), 0);
    EXPECT_EQ(QmMidp20PermissionGetPermissionName(5, buffer), -1);
    ASSERT_EQ(QmMidp20PermissionGetTitle(0, buffer), 10);
    EXPECT_EQ(std::u16string(buffer), u"Net Access") << "the domain's text";
    ASSERT_EQ(QmMidp20PermissionGetTitle(2, buffer), 11);
    EXPECT_EQ(std::u16string(buffer), u"Nachrichten") << "the language's string 2007 comes first";
    EXPECT_EQ(QmMidp20PermissionGetTitle(7, buffer), -1);

    using namespace std::string_literals;
    // Zeros separate the pieces, counted from 0. The s suffix keeps them in the string; a plain
    // literal would end at the first one.
    EXPECT_EQ(Message(0, u"x\0host\0port"s), u"Connect to host on port port?")
        << "piece 0 is not used";
    EXPECT_EQ(Message(0, u"x\0%1\0%2"s), u"Connect to %1 on port %2?")
        << "what an argument brings in is not filled again";
    // The result is made of pieces 1, 10 and 3. Reading %10 as %1 and a 0 would give "one0" in the
    // middle.
    EXPECT_EQ(Message(3, u"0\0one\0two\0three\0f\0f\0s\0s\0e\0n\0ten"s), u"aonebtencthree")
        << "%10 is the tenth piece, not the first and a 0";
    EXPECT_EQ(Message(3, u"0\0one"s), u"aonebc") << "a missing piece is empty";
    EXPECT_EQ(Message(9, u""), u"");
    EXPECT_EQ(QmMidp20PermissionGetMessage(9, nullptr, 0, buffer), -1);
}

TEST_F(Permissions, TheEndOfTheRunSavesTheStatesWithoutUnconfirmedAnswers)
{
    Run(0);
    // The same change as in the group test, chosen because it leaves both kinds of state: 0x21
    // with the lowest bit set and 0x22 without it.
    ASSERT_EQ(QmMidp20PermissionSetState(0, 0x21), 0);
    // Ending a modification writes the states as they are during the run, so 0x22 reaches the file
    // with its answer bit.
    ASSERT_EQ(QmMidp20PermissionBeginModifyStates(), 0);
    ASSERT_EQ(QmMidp20PermissionEndModifyStates(), 0);
    EXPECT_EQ(SavedStates(), (std::vector<uint32_t> { 0x21, 0x21, 0x22, 0x21, 1024 }));
    Stop();
    // Only the end of the run filters: 0x22 has the lowest bit clear and loses 0x20, while 0x21
    // keeps it.
    EXPECT_EQ(SavedStates(), (std::vector<uint32_t> { 0x21, 0x21, 0x02, 0x21, 1024 }))
        << "answer bits stay only where bit 1 is set";
    EXPECT_EQ(QmMidp20PermissionGetNumPermissions(), 0);
}
