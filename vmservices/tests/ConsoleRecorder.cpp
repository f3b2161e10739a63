// Stands in for the host's console, whose library brings the VM threads and the start API along.
#include "vmservices/tests/ConsoleRecorder.h"

#include "wbx/src/kjava/Console.h"

#include <mutex>

namespace {

struct Recorded {
    std::mutex lock;
    std::string text;
};

Recorded& TheRecord()
{
    static Recorded record;
    return record;
}

} // namespace

int32_t VmConsolePutChar(char16_t c)
{
    std::lock_guard guard(TheRecord().lock);
    TheRecord().text += static_cast<char>(c);
    return 0;
}

namespace console_recorder {

std::string Take()
{
    std::lock_guard guard(TheRecord().lock);
    std::string text;
    text.swap(TheRecord().text);
    return text;
}

} // namespace console_recorder
