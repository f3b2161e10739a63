// The test class and the recording sink.
#include "toolkit/tests/TestComponents.h"

#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"

namespace toolkit_test {

namespace {

// Gives the toolkit's tests a concrete component and container whose handlers append each event to
// one shared log and then run the toolkit's default reaction. The create functions allocate a
// handle, lock it, initialise the toolkit's part and unlock it again; the delete functions take
// the same steps back. The fixture empties the log, starts the toolkit on the fake port and
// installs the sink last, so a test reads only its own events from the log.
struct TestComponent {
    QginComponent common;
    uint32_t tag;
    int32_t value;
};

struct TestContainer {
    QginContainer base;
    uint32_t tag;
    int32_t value;
};

} // namespace

EventLog& Events()
{
    // Built on first use and kept until the process ends, so records would run over from one test
    // to the next if SetUp did not clear them.
    static EventLog log;
    return log;
}

std::vector<int32_t> EventLog::Numbers(int32_t component) const
{
    std::vector<int32_t> numbers;
    for (const ComRecord& r : com)
        if (r.component == component)
            numbers.push_back(r.number);
    return numbers;
}

std::vector<int32_t> EventLog::GuiIds(int32_t component) const
{
    std::vector<int32_t> ids;
    for (const PostedEvent& p : gui)
        if (p.event.component == component)
            ids.push_back(p.event.id);
    return ids;
}

int32_t RecordingSink(int32_t response, const QginGUIEvent* event)
{
    // Stores a copy of the event, so the record does not depend on the caller's object afterwards.
    Events().gui.push_back({ response, *event });
    return 1;
}

// The test class paints its bounds in its background colour.
void PaintBounds(int32_t component, int32_t context)
{
    const QmRect bounds { QginComponentGetX(component), QginComponentGetY(component),
        QginComponentGetWidth(component), QginComponentGetHeight(component) };
    // The mask keeps the low 24 bits: 0xFF112233 is painted as 0x112233.
    QginGraphicsSetColor(context, QginComponentGetBackgroundColor(component) & 0xFFFFFF);
    QginGraphicsFillRect(context, &bounds);
}

int32_t RecordingComHandler(QginComEvent* e)
{
    // Recorded before the default reaction runs, so events raised by that reaction follow their
    // cause in the log.
    Events().com.push_back({ e->component, e->number, e->param1, e->param2, e->param3, e->param4 });
    if (e->number == QG_COM_EVT_PAINT)
        PaintBounds(e->component, e->param1);
    return QginComponentDefaultComEvtHandler(e);
}

int32_t RecordingContainerHandler(QginComEvent* e)
{
    Events().com.push_back({ e->component, e->number, e->param1, e->param2, e->param3, e->param4 });
    return QginContainerDefaultComEvtHandler(e);
}

int32_t CreateTestComponent(QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler)
{
    const int32_t handle = QginHandleAlloc(sizeof(TestComponent));
    if (handle == -1)
        return -1;
    auto* object = static_cast<TestComponent*>(QginHandleLock(handle));
    QginComponentInit(handle, &object->common, RecordingComHandler, keyHandler, activeKeyHandler,
        pointerHandler, kTestAppType, kTestKind);
    object->tag = kTestTag;
    object->value = 0;
    QginHandleUnlock(handle);
    return handle;
}

void DeleteTestComponent(int32_t component)
{
    auto* object
        = static_cast<TestComponent*>(QginHandleLockTyped(component, 0, kQginTagComponent));
    if (!object)
        return;
    // The component is detached while its common part is still initialised; the release comes
    // next, and the memory goes last, after the unlock.
    QginComponentDetach(component, &object->common);
    object->tag = 0;
    QginComponentRelease(&object->common);
    QginHandleUnlock(component);
    QginHandleFree(component);
}

int32_t CreateTestContainer()
{
    const int32_t handle = QginHandleAlloc(sizeof(TestContainer));
    if (handle == -1)
        return -1;
    auto* object = static_cast<TestContainer*>(QginHandleLock(handle));
    // A failed set-up has to give back both the lock and the handle, or TearDown would count the
    // handle as still locked.
    if (!QginContainerInit(handle, &object->base, RecordingContainerHandler,
            QginComponentDefaultActiveKeyEvtHandler, nullptr, kTestAppType, 20)) {
        QginHandleUnlock(handle);
        QginHandleFree(handle);
        return -1;
    }
    object->tag = kTestTag;
    QginHandleUnlock(handle);
    return handle;
}

void DeleteTestContainer(int32_t container)
{
    QginContainer* object = QginContainerLock(container);
    if (!object)
        return;
    QginContainerRemoveAll(container, object);
    QginContainerRelease(object);
    QginHandleUnlock(container);
    QginHandleFree(container);
}

void Place(int32_t component, int32_t x, int32_t y, int32_t width, int32_t height)
{
    QginComponentStoreLocation(component, x, y);
    QginComponentStoreSize(component, width, height);
}

void ToolkitTest::SetUp()
{
    platform::vm::ResetVmSections();
    Events().Clear();
    // A failure here ends SetUp before the sink is installed; googletest then skips the test body
    // but still calls TearDown.
    ASSERT_EQ(QginInitialize(0, nullptr, port.Table()), 0);
    QginGUIEventSetHandler(RecordingSink);
}

void ToolkitTest::TearDown()
{
    // Finalizing comes before the checks, so faults and locks left by the shutdown itself are
    // counted too.
    QginFinalize();
    EXPECT_EQ(port.faults, std::vector<std::string> {});
    EXPECT_EQ(port.LockedHandles(), 0);
    platform::vm::ResetVmSections();
}

} // namespace toolkit_test
