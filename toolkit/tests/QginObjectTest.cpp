// Handles and tags, the field accessors, arrays, and the toolkit's start and stop on the fake
// port.
#include "toolkit/QginObject.h"
#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginState.h"
#include "toolkit/tests/TestComponents.h"

#include <cstddef>
#include <cstring>
#include <set>

using namespace toolkit_test;

namespace {

class QginObject : public ToolkitTest { };

// An object laid out as a list box is: COMP at the start, LIST after the common part, LTBX
// after the list part.
int32_t MakeListBoxShaped()
{
    const int32_t size = kQginClassPartOffset + 32;
    const int32_t handle = QginHandleAlloc(size);
    auto* data = static_cast<uint8_t*>(QginHandleLock(handle));
    const uint32_t tags[] = { kQginTagComponent, kQginTagList, kQginTagListBox };
    const int32_t places[] = { 0, kQginClassPartOffset, kQginClassPartOffset + 16 };
    for (int i = 0; i < 3; ++i)
        std::memcpy(data + places[i], &tags[i], sizeof(uint32_t));
    QginHandleUnlock(handle);
    return handle;
}

TEST_F(QginObject, TagsOfEachLevelPassAndAnotherClassIsError4)
{
    EXPECT_EQ(QginTag("COMP"), 0x434F4D50u);
    const int32_t handle = MakeListBoxShaped();
    EXPECT_EQ(QginHandleHasTag(handle, 0, kQginTagComponent), 1);
    EXPECT_EQ(QginHandleHasTag(handle, kQginClassPartOffset, kQginTagList), 1);
    EXPECT_EQ(QginHandleHasTag(handle, kQginClassPartOffset + 16, kQginTagListBox), 1);
    EXPECT_EQ(
        ErrorOf([&] { QginHandleLockTyped(handle, kQginClassPartOffset, kQginTagTextInput); }),
        kQginErrorHandle);
    // A tag place past the end of the block is refused without reading there
    EXPECT_EQ(
        ErrorOf([&] { QginHandleLockTyped(handle, 4096, kQginTagTextInput); }), kQginErrorHandle);
    QginHandleFree(handle);
}

TEST_F(QginObject, StaleDeletedAndForgedHandlesAreError4WithoutReachingThePort)
{
    const int32_t array = QginArrayCreate();
    QginArrayDelete(array);
    // The slot is taken again by the next object: the old handle still names nothing
    const int32_t next = QginArrayCreate();
    EXPECT_NE(next, array);
    const int32_t other = MakeListBoxShaped();
    for (int32_t bad : { 0, -1, array, next + (1 << 18), next ^ 0x40000000 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { QginArrayGetCount(bad); }), kQginErrorHandle);
        EXPECT_EQ(ErrorOf([&] { QginHandleLock(bad); }), kQginErrorHandle);
    }
    // Deleted twice: refused, and the object now in the slot is untouched
    EXPECT_EQ(ErrorOf([&] { QginArrayDelete(array); }), kQginErrorHandle);
    EXPECT_EQ(ErrorOf([&] { QginHandleFree(array); }), kQginErrorHandle);
    EXPECT_EQ(QginArrayGetCount(next), 0);
    EXPECT_EQ(port.faults, std::vector<std::string> {});
    QginArrayDelete(next);
    QginHandleFree(other);
}

TEST_F(QginObject, NoHandleValueComesBackWithinARunAndTheTableGrows)
{
    // One slot taken and given back far more often than its use count holds
    std::set<int32_t> seen;
    for (int i = 0; i < 3000; ++i) {
        const int32_t handle = QginHandleAlloc(4);
        ASSERT_NE(handle, -1);
        EXPECT_TRUE(seen.insert(handle).second) << i;
        QginHandleFree(handle);
    }
    // Many live at once: the table doubles and keeps every slot
    std::vector<int32_t> arrays;
    for (int32_t i = 0; i < 300; ++i) {
        arrays.push_back(QginArrayCreate());
        QginArrayAppend(arrays.back(), i);
    }
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(QginArrayGetAt(arrays[size_t(i)], 0), i);
        QginArrayDelete(arrays[size_t(i)]);
    }
    EXPECT_EQ(QginHandleCount(), 0);
}

TEST_F(QginObject, AHandleOfThePreviousRunIsRefused)
{
    const int32_t old = QginArrayCreate();
    QginFinalize();
    platform::vm::ResetVmSections(); // what the next VM start does
    ASSERT_EQ(QginInitialize(0, nullptr, port.Table()), 0);
    const int32_t fresh = QginArrayCreate();
    EXPECT_EQ(QginArrayGetCount(fresh), 0);
    EXPECT_EQ(ErrorOf([&] { QginArrayGetCount(old); }), kQginErrorHandle);
    QginArrayDelete(fresh);
}

TEST_F(QginObject, AccessorsReadAndWriteTheirWidthsUnderTheTagCheck)
{
    const int32_t handle = MakeListBoxShaped();
    const int32_t tagged = kQginClassPartOffset;
    const uint32_t list = kQginTagList;
    const int32_t place = kQginClassPartOffset + 4;
    QginObjectSetWord(handle, tagged, list, place, -5);
    EXPECT_EQ(QginObjectGetWord(handle, tagged, list, place), -5);
    EXPECT_EQ(QginObjectGetShort(handle, tagged, list, place), 0xFFFB); // unsigned
    QginObjectSetByte(handle, tagged, list, place, 0x1FF);
    EXPECT_EQ(QginObjectGetByte(handle, tagged, list, place), 0xFF);
    QginObjectSetTwoWords(handle, tagged, list, place, 7, place + 4, 8);
    EXPECT_EQ(QginObjectGetWord(handle, tagged, list, place + 4), 8);
    QginObjectSetFlag(handle, tagged, list, place, 1);
    EXPECT_EQ(QginObjectGetWord(handle, tagged, list, place), 1);
    EXPECT_EQ(
        ErrorOf([&] { QginObjectSetFlag(handle, tagged, list, place, 2); }), kQginErrorArgument);
    EXPECT_EQ(QginObjectGetWord(handle, tagged, list, place), 1);
    EXPECT_EQ(ErrorOf([&] { QginObjectGetWord(handle, tagged, kQginTagTicker, place); }),
        kQginErrorHandle);
    // Every allocation moved the unlocked object; its words moved with it
    for (int i = 0; i < 4; ++i)
        QginHandleFree(QginHandleAlloc(8));
    EXPECT_GT(port.Moves(), 0);
    EXPECT_EQ(QginObjectGetWord(handle, tagged, list, place + 4), 8);
    QginHandleFree(handle);
}

TEST_F(QginObject, ErrorsOfTheMemoryWrappers)
{
    EXPECT_EQ(QginPlatformAlloc(-1), nullptr);
    EXPECT_EQ(ErrorOf([] { QginPlatformFree(nullptr); }), kQginErrorHandle);
    EXPECT_EQ(QginHandleAlloc(-1), -1);
    port.handleAllocsLeft = 0;
    EXPECT_EQ(QginHandleAlloc(8), -1);
    EXPECT_EQ(QginArrayCreate(), -1);
    port.handleAllocsLeft = 1; // the object, not its element block: both go again
    const int32_t before = port.LiveHandles();
    EXPECT_EQ(QginArrayCreate(), -1);
    EXPECT_EQ(port.LiveHandles(), before);
}

int32_t Capacity(int32_t array)
{
    return QginObjectGetWord(array, 0, kQginTagArray, offsetof(QginArrayObject, capacity));
}

std::vector<int32_t> Values(int32_t array)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < QginArrayGetCount(array); ++i)
        values.push_back(QginArrayGetAt(array, i));
    return values;
}

TEST_F(QginObject, ArrayDoublesAtTheNinthInsertionAndKeepsItsOrder)
{
    const int32_t array = QginArrayCreate();
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(QginArrayAppend(array, i), 0);
    EXPECT_EQ(Capacity(array), 8);
    ASSERT_EQ(QginArrayInsertAt(array, 100, 3), 0);
    EXPECT_EQ(Capacity(array), 16);
    EXPECT_EQ(Values(array), (std::vector<int32_t> { 0, 1, 2, 100, 3, 4, 5, 6, 7 }));
    QginArrayRemoveAt(array, 0);
    QginArrayRemoveAt(array, 7);
    EXPECT_EQ(Values(array), (std::vector<int32_t> { 1, 2, 100, 3, 4, 5, 6 }));
    ASSERT_EQ(QginArrayInsertAt(array, 9, QginArrayGetCount(array)), 0); // at the count: appends
    EXPECT_EQ(QginArrayGetAt(array, 7), 9);
    const int32_t count = QginArrayGetCount(array);
    for (int32_t bad : { -1, count + 1 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { QginArrayInsertAt(array, 1, bad); }), kQginErrorArgument);
    }
    for (int32_t bad : { -1, count }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { QginArrayGetAt(array, bad); }), kQginErrorArgument);
        EXPECT_EQ(ErrorOf([&] { QginArrayRemoveAt(array, bad); }), kQginErrorArgument);
    }
    QginArrayClear(array);
    EXPECT_EQ(QginArrayGetCount(array), 0);
    EXPECT_EQ(Capacity(array), 16);
    QginArrayDelete(array);
    EXPECT_EQ(QginHandleCount(), 0);
}

TEST_F(QginObject, ArrayGrowthThatCannotHappenChangesNothing)
{
    const int32_t array = QginArrayCreate();
    for (int32_t i = 0; i < 8; ++i)
        QginArrayAppend(array, i);
    port.handleAllocsLeft = 0;
    EXPECT_EQ(QginArrayAppend(array, 8), -1);
    EXPECT_EQ(Values(array), (std::vector<int32_t> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    port.handleAllocsLeft = -1;
    // At 0x10000000 elements the doubled capacity passes 0x1FFFFFFF: refused before any
    // allocation (the words are forged; no block that large is made)
    const auto place = [](auto member) { return static_cast<int32_t>(member); };
    QginObjectSetTwoWords(array, 0, kQginTagArray, place(offsetof(QginArrayObject, capacity)),
        0x10000000, place(offsetof(QginArrayObject, count)), 0x10000000);
    EXPECT_EQ(QginArrayAppend(array, 8), -1);
    EXPECT_EQ(QginArrayGetCount(array), 0x10000000);
    QginObjectSetTwoWords(array, 0, kQginTagArray, place(offsetof(QginArrayObject, capacity)), 8,
        place(offsetof(QginArrayObject, count)), 8);
    QginArrayDelete(array);
}

// ---- Start and stop

constexpr uint32_t kAllRowsB = 0xFFFFFFFFu & ~0x200u;

TEST_F(QginObject, AStartedToolkitHasEveryRowsBitAndRefusesASecondStart)
{
    EXPECT_EQ(QginGetModuleMaskA(), kQginStartedBit | 0x10);
    EXPECT_EQ(QginGetModuleMaskB(), kAllRowsB);
    EXPECT_EQ(port.qgurCalls, 1);
    EXPECT_EQ(ErrorOf([&] { QginInitialize(0, nullptr, port.Table()); }), kQginErrorState);
    port.ClearLog();
    EXPECT_EQ(QginFinalize(), 0);
    EXPECT_EQ(QginGetModuleMaskA(), 0u);
    EXPECT_EQ(QginGetModuleMaskB(), 0u);
    EXPECT_EQ(port.LivePointers(), 0);
    // Stopped again: no finaliser runs
    port.ClearLog();
    EXPECT_EQ(QginFinalize(), 0);
    EXPECT_EQ(port.log, std::vector<std::string> {});
}

struct FailingStart {
    const char* what;
    void (*arrange)(FakePort& port);
    int32_t code;
    std::vector<std::string> undone; // the end of the log of the start's undoing
    size_t entries; // how many entries the undoing has
};

TEST(QginStart, AFailingRowUndoesTheRowsBelowItInReverse)
{
    const std::string core = "freePointer " + std::to_string(sizeof(QginCoreRecord));
    const std::string graphics = "freePointer " + std::to_string(sizeof(QginGraphicsModule));
    const std::string text = "freePointer " + std::to_string(sizeof(int32_t));
    const FailingStart cases[] = {
        // The failing row gives back its own record; rows 0-6 have nothing to undo
        { "row 7: no screen context", [](FakePort& p) { p.failContexts = true; }, -1, { graphics },
            1 },
        // The text module (row 9) is the first to ask for the default font
        { "row 9: no default font", [](FakePort& p) { p.defaultFont = -1; }, -1,
            { text, "destroyContext 100", graphics }, 3 },
        // Plain allocations: graphics record, text record, core record, then the text input's
        { "row 12: no memory for the text input's module record",
            [](FakePort& p) { p.plainAllocsLeft = 3; }, -1,
            { core, text, "destroyContext 100", graphics }, 4 },
        // Every class record above the core is freed before it (twenty rows: button, text
        // input, scroll bar, list item, list, look, check box, radio button, ticker, label,
        // title, implicit list, text box, gauge, date field, command menu with its five texts,
        // pop-up list, confirmation dialog, pop-up, alert)
        { "the port's set-up", [](FakePort& p) { p.qgurResult = -9; }, -9,
            { core, text, "destroyContext 100", graphics }, 29 },
    };
    for (const FailingStart& c : cases) {
        SCOPED_TRACE(c.what);
        FakePort fresh;
        platform::vm::ResetVmSections();
        c.arrange(fresh);
        EXPECT_EQ(QginInitialize(0, nullptr, fresh.Table()), c.code);
        EXPECT_EQ(QginGetModuleMaskA(), 0u);
        EXPECT_EQ(QginGetModuleMaskB(), 0u);
        EXPECT_EQ(fresh.LivePointers(), 0);
        std::vector<std::string> undone;
        bool failed = false;
        for (const std::string& entry : fresh.log) {
            if (entry.rfind("freePointer", 0) == 0 || entry.rfind("destroyContext", 0) == 0)
                failed = true;
            if (failed)
                undone.push_back(entry);
        }
        ASSERT_EQ(undone.size(), c.entries);
        EXPECT_EQ(std::vector<std::string>(undone.end() - c.undone.size(), undone.end()), c.undone);
        // The failed start left nothing started: a new start on a working port succeeds
        fresh.failContexts = false;
        fresh.defaultFont = kFixedFont;
        fresh.plainAllocsLeft = -1;
        fresh.qgurResult = 0;
        EXPECT_EQ(QginInitialize(0, nullptr, fresh.Table()), 0);
        EXPECT_EQ(QginFinalize(), 0);
        platform::vm::ResetVmSections();
    }
}

TEST_F(QginObject, ARunEndedByTheErrorSlotLeavesNothingForTheNext)
{
    const int32_t component = CreateTestComponent();
    EXPECT_EQ(ErrorOf([&] { QginComponentSetSize(component, -1, 0); }), kQginErrorArgument);
    // The run ended there; the next start resets the VM sections and starts the toolkit anew
    platform::vm::ResetVmSections();
    ASSERT_EQ(QginInitialize(0, nullptr, port.Table()), 0);
    EXPECT_EQ(QginComponentGetFirst(), kQginNone);
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_EQ(ErrorOf([&] { QginComponentGetWidth(component); }), kQginErrorHandle);
    EXPECT_EQ(ErrorOf([&] { QginGUIEventPostId(kQginNone, QG_GUI_EVT_REPAINT_SCREEN); }),
        kQginErrorState); // the default sink again
}

} // namespace
