// libFuzzer target: class-file bytes through the loader, the linker and the verifier of a fresh
// core, as a JAR class would come. Nothing of the class runs; a refusal is an exception that is
// dropped. Seed it with valid class files, say the ROM's (rom/classes in the build folder):
//   vm_verifier_fuzz -max_len=65536 corpus/ path/to/rom/classes/java/lang
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace platform::vm;
    try {
        testhooks::CoreRun run(8 << 20);
        if (!run.Started())
            return 0;
        DefineClass(data, size, "/app.jar");
        if (VmThread* thread = CurrentThread())
            ClearPendingException(thread);
    } catch (const RunExit&) {
        // A fatal error ends the run as it would on the handset (a system class from the JAR)
    }
    return 0;
}
