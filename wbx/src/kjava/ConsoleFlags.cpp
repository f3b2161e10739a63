// The exception flags of the consoles' hand-over, read by the VM window's exception handler.
#include "wbx/src/kjava/Console.h"

#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

struct ConsoleFlags {
    std::atomic<int> flags { 0 };
};

std::atomic<int>& Flags() { return platform::win::Module<ConsoleFlags>().flags; }

} // namespace

int ConsoleExceptionFlags() { return Flags(); }

void ConsoleSetExceptionFlag(int flag) { Flags() |= flag; }

void ConsoleClearExceptionFlag(int flag) { Flags() &= ~flag; }
