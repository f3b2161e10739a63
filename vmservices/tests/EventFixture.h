// A started core with the event system of a run made over it: the VM-wide lock active, a run in
// progress, the log recorded. The tests' own natives stand for the Java event threads' natives.
#pragma once

#include "vmservices/mvEvent.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/NativeTest.h"
#include "vmservices/tests/fakes/mvVmFake.h"
#include "wbx/src/kjava/kjava_core.h"

#include <vector>

namespace services_core {

class EventFixture : public NativeTest {
protected:
    void SetUp() override
    {
        NativeTest::SetUp();
        WithoutStress();
        kjava_core_init();
        mv_vm_fake::SetInRun(true);
        mvEventSource_reset();
        mvK6Event_initialize();
        console_recorder::Take();
    }
    void TearDown() override
    {
        mv_vm_fake::SetInRun(false);
        mv_vm_fake::SetSuspended(false);
        kjava_core_fini();
        NativeTest::TearDown();
    }

    // Takes every event that the thread would get now.
    std::vector<std::vector<int32_t>> TakeAll(int32_t threadId)
    {
        std::vector<std::vector<int32_t>> events;
        int32_t count = 0;
        while (const int32_t* words = mvK6Event_receive(threadId, &count))
            events.emplace_back(words, words + count);
        return events;
    }
};

} // namespace services_core
