// The fixture of natives' tests: a started core laid out as a run lays it out, with the stress
// collector moving every unpinned object at each allocation, so that a reference a native keeps
// outside its roots shows up at once. A test that must not move objects calls WithoutStress().
#pragma once

#include "platform/vm/Runtime.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <string>

namespace services_core {

class NativeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        m_thread = platform::vm::CurrentThread();
        platform::vm::SetStressCollection(true);
    }
    void TearDown() override { platform::vm::SetStressCollection(false); }

    void WithoutStress() { platform::vm::SetStressCollection(false); }

    // Calls a native of (Object) -> Object with the argument on the stack; the result or 0.
    JavaRef Call(vmNativeFunction native, JavaRef argument, platform::vm::NativeOutcome expected)
    {
        using namespace platform::vm;
        PushRef(m_thread, argument);
        NativeOutcome outcome = InvokeNative(m_thread, native, 1, false, 'L');
        EXPECT_EQ(outcome, expected);
        if (outcome != NativeOutcome::Returned)
            return 0;
        JavaRef result = PeekWord(m_thread, 0);
        PopWords(m_thread, 1);
        return result;
    }

    // The fatal text of a native that must end the run.
    std::string FatalText(vmNativeFunction native, JavaRef argument = 0)
    {
        try {
            Call(native, argument, platform::vm::NativeOutcome::Returned);
            ADD_FAILURE() << "the native returned";
        } catch (const platform::vm::RunExit& exit) {
            EXPECT_EQ(exit.ExitCode(), -1);
        }
        return platform::vm::testhooks::VmOutput();
    }

    ServicesCore m_core;
    platform::vm::VmThread* m_thread = nullptr;
};

} // namespace services_core
