// The media glue over a recording media port: types and their selection, the active controls
// through suspend, resume and stop, tones, and the media and messaging events.
#include "vmservices/mvMedia.h"

#include "vmservices/mvParts.h"
#include "vmservices/mvVmCallback.h"
#include "vmservices/tests/EventFixture.h"
#include "vmservices/tests/fakes/MediaHandlerListFake.h"

#include <gtest/gtest.h>

namespace services_core {
namespace {

using Calls = std::vector<std::string>;

class Media : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        // The fake's call log is shared by the tests, so it is cleared before each one.
        media_fake::Reset();
    }
};

TEST_F(Media, TypesComeFromThePortAndTheFirstSignatureThatAcceptsWins)
{
    ASSERT_EQ(mvMedia_initialize(), 0);
    int32_t count = 0;
    mvMedia_getTypeHandlers(&count);
    EXPECT_EQ(count, 2) << "a code without a table is left out";
    const uint8_t midi[] = { 'M', 0 }, other[] = { 'X' };
    EXPECT_EQ(mvMedia_selectTypeHandler(midi, 2), media_fake::kMidiType);
    EXPECT_EQ(mvMedia_selectTypeHandler(other, 1), -1);
    EXPECT_EQ(mvMedia_findTypeHandler(media_fake::kWaveType)->typeCode, media_fake::kWaveType);
    EXPECT_EQ(mvMedia_findTypeHandler(300), nullptr);
    // A second initialise must succeed without taking another callback slot, which the count below
    // shows.
    EXPECT_EQ(mvMedia_initialize(), 0);
    EXPECT_EQ(mvVmCallback_count(), 1) << "the media callbacks are registered once";
}

TEST_F(Media, ControlsFollowTheVmNewestFirstAndGoWithItsStop)
{
    ASSERT_EQ(mvMedia_initialize(), 0);
    const MediaHandlerTable* wave = mvMedia_findTypeHandler(media_fake::kWaveType);
    const MediaHandlerTable* midi = mvMedia_findTypeHandler(media_fake::kMidiType);
    EXPECT_EQ(mvMedia_registerControl(media_fake::kWaveType, 1, nullptr), -1);
    ASSERT_EQ(mvMedia_registerControl(media_fake::kWaveType, 1, wave), 0);
    ASSERT_EQ(mvMedia_registerControl(media_fake::kMidiType, 2, midi), 0);
    ASSERT_EQ(mvMedia_registerControl(media_fake::kWaveType, 3, wave), 0);
    // The type is known but no control has id 9, so nothing is removed and the port is not called.
    EXPECT_EQ(mvMedia_unregisterControl(media_fake::kMidiType, 9), -1);
    EXPECT_TRUE(media_fake::Calls().empty());
    EXPECT_EQ(mvMedia_unregisterControl(media_fake::kMidiType, 2), 0);

    // Slot 0 holds the media callbacks, as initialise made the only registration so far.
    const MvVmCallback* callbacks = mvVmCallback_at(0);
    callbacks->onResumed(); // without a suspend: nothing
    callbacks->onSuspended();
    callbacks->onSuspended();
    callbacks->onResumed();
    callbacks->onStopped();
    // The list starts with the destroy from the unregister above. Control 3 comes before control 1
    // because the newest goes first. Two calls of onSuspended leave only one suspend per control,
    // so a repeated suspend does not reach the controls again.
    EXPECT_EQ(media_fake::Calls(),
        (Calls { "destroy 258 2", "stop tones", "suspend 257 3", "suspend 257 1", "stop tones",
            "resume 257 3", "resume 257 1", "stop tones", "destroy 257 3", "destroy 257 1" }));
}

TEST_F(Media, PortWithoutTypesAndTones)
{
    media_fake::Reset(false);
    ASSERT_EQ(mvMedia_initialize(), 0);
    const uint8_t data[] = { 'W' };
    EXPECT_EQ(mvMedia_selectTypeHandler(data, 1), -1);
    // A port without types still gets its tone calls, and the result is 1 as with a full port.
    EXPECT_EQ(mvMedia_playTone(60, 100, 50), 1);
    EXPECT_EQ(media_fake::Calls(), (Calls { "tone 60 100 50" }));
}

TEST_F(Media, ToneRegistersTheCallbacksAndFailsWhenTheRegistryIsFull)
{
    static const MvVmCallback kOther = {};
    // The same pointer is accepted again and again, each time in a new slot, so one static object
    // is enough to fill the registry.
    for (int32_t i = 0; i < kMvVmCallbackSlots; ++i)
        ASSERT_EQ(mvVmCallback_registerFunction(&kOther), 1);
    // The tone has to register the callbacks first. With no slot left it fails before the port is
    // called, so the call log stays empty.
    EXPECT_EQ(mvMedia_playTone(60, 100, 50), -1);
    EXPECT_TRUE(media_fake::Calls().empty());
    mvVmCallback_reset();
    EXPECT_EQ(mvMedia_playTone(60, 100, 50), 1);
    EXPECT_EQ(mvVmCallback_count(), 1);
}

TEST_F(Media, MediaEventsAreDroppedUntilTheirQueueExistsThenHeldByRoom)
{
    const int32_t event[5] = { 1, 2, 3, 4, 5 };
    // The result 0 does not prove delivery: it also comes back when there is no queue and the
    // event is lost.
    EXPECT_EQ(AmMediaPostEvent(event), 0);
    int32_t thread = mvMedia_initEventQueue(10);
    EXPECT_TRUE(TakeAll(thread).empty()) << "the early event was dropped";
    int32_t posted = 0;
    // Runs until the first refusal. Each event takes six words, its five values and one more, so
    // 60 / 6 = 10 fit.
    while (AmMediaPostEvent(event) == 0)
        ++posted;
    EXPECT_EQ(posted, 10) << "60 words hold ten events";
    EXPECT_EQ(TakeAll(thread).size(), 10u);
}

TEST_F(Media, MessagingEventsGoToTheMessagingQueueOnceItIsRegistered)
{
    EXPECT_EQ(AMWmaEventPost(1, 2, 3), 0);
    MvEventQueue* queue = mvK6Event_createQueue(60, 3, 1);
    int32_t thread = mvK6Event_registerThread(queue, kMvWakeNormal);
    int32_t id = mvWma_registerEventQueue(queue);
    EXPECT_EQ(id, mvK6Event_queueId(queue));
    // The result here is 1 for a queued event and 0 for a dropped one, unlike AmMediaPostEvent,
    // which gives 0 on success.
    EXPECT_EQ(AMWmaEventPost(4, 5, 6), 1);
    EXPECT_EQ(TakeAll(thread), (std::vector<std::vector<int32_t>> { { 4, 5, 6 } }));
}

TEST_F(Media, ServiceStartReinitialisesTheSections)
{
    // Only the difference is compared, since the counter may already have moved before this test.
    int32_t before = mv_vm_fake::SectionInitializations();
    EXPECT_EQ(AmMivrelInitialize(), 0);
    EXPECT_EQ(mv_vm_fake::SectionInitializations(), before + 1);
    EXPECT_EQ(console_recorder::Take(), "=== service API trace: AmMivrelInitialize()\n");
}

} // namespace
} // namespace services_core
