// The compiler's time slice the hooks keep: measured in ticks when it is as long as a tick,
// otherwise in milliseconds of the VM clock.
#include "platform/vm/VmCore.h"
#include "platform/vm/VmHooks.h"
#include "vmservices/hooks/mvHookState.h"
#include "vmservices/mvVm.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(CompileSlice, ASliceOfATickEndsWithTheNextTickAnyOtherAfterItsMilliseconds)
{
    kjava_core_init();
    ASSERT_EQ(mvVm_initializeAllSections(), 0);
    // The default slice, 30 ms: over once that much VM time has passed, whatever the ticks.
    ASSERT_EQ(vmMaxCompilationTime(), 30);
    mvHook_compileStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(mvHook_compileTimeUp(), 1);
    // A slice of one tick period: time alone never ends it, the next tick does.
    char option[] = "=MaxCompilationTime10";
    char* arguments[] = { option };
    ASSERT_EQ(vmParseArguments(1, arguments), 1);
    mvHookState_setTicking(1);
    mvHook_onTick();
    mvHook_compileStart();
    EXPECT_EQ(mvHook_compileTimeUp(), 0) << "a tick before the slice counts for nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(mvHook_compileTimeUp(), 0);
    mvHook_onTick();
    EXPECT_EQ(mvHook_compileTimeUp(), 1);
    mvHookState_setTicking(0);
    kjava_core_fini();
}
