// Components and containers of a test class over the fake port, with every component event and
// GUI event they produce recorded, and the fixture that starts the toolkit on the fake port
// (compacting on) with the recording sink. For the tests of the toolkit's kernel and classes.
#pragma once

#include "toolkit/QginComponent.h"
#include "toolkit/QginContainer.h"
#include "toolkit/QginEvent.h"
#include "toolkit/tests/FakePort.h"

#include <gtest/gtest.h>

#include <vector>

namespace toolkit_test {

constexpr int32_t kTestKind = 5;
constexpr int32_t kTestAppType = 257;
constexpr uint32_t kTestTag = 0x54455354; // "TEST", the test class's part

struct ComRecord {
    int32_t component;
    int32_t number;
    int32_t p1, p2, p3, p4;
};

struct PostedEvent {
    int32_t response;
    QginGUIEvent event;
};

struct EventLog {
    std::vector<ComRecord> com;
    std::vector<PostedEvent> gui;
    void Clear() { *this = EventLog {}; }
    // The numbers of the component events of one component, in order.
    std::vector<int32_t> Numbers(int32_t component) const;
    // The ids of the GUI events posted for one component, in order.
    std::vector<int32_t> GuiIds(int32_t component) const;
};
EventLog& Events();

// Records the event (answer 1).
int32_t RecordingSink(int32_t response, const QginGUIEvent* event);
// Records, paints the component's bounds in its background colour on event 14, then the common
// default reaction.
int32_t RecordingComHandler(QginComEvent* event);
int32_t RecordingContainerHandler(QginComEvent* event);

// A component of the test class (kind 5) with the default key handlers unless given; -1 when
// memory runs out.
int32_t CreateTestComponent(QginKeyEvtHandler keyHandler = QginComponentDefaultKeyEvtHandler,
    QginKeyEvtHandler activeKeyHandler = QginComponentDefaultActiveKeyEvtHandler,
    QginPointerEvtHandler pointerHandler = nullptr);
void DeleteTestComponent(int32_t component);
int32_t CreateTestContainer();
void DeleteTestContainer(int32_t container);

// Stores bounds without events.
void Place(int32_t component, int32_t x, int32_t y, int32_t width, int32_t height);

class ToolkitTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The toolkit error the call reports.
    template <class F> int32_t ErrorOf(F call)
    {
        try {
            call();
        } catch (const ToolkitError& error) {
            return error.number;
        }
        return 0;
    }
    FakePort port;
};

} // namespace toolkit_test
