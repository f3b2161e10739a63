// kvm_main's full run: the start through the hooks (code cache, heap, ticks, the started
// notice), the main class with its String[] arguments on the main thread, every Java thread
// until none is left or the run exits, and the shutdown. Leaving from deep inside (fatal
// error, kill) is the run-exit exception, which passes through here after the cleanup.
#include "platform/vm/Interpreter.h"

#include "platform/vm/Heap.h"
#include "platform/vm/VmHooks.h"

#include <cstdio>

namespace platform::vm {

namespace {

struct RunState {
    bool mainUncaught;
    bool stress; // set before kvm_main, which turns the stress collector on after the start
};

MIVREL_VM_BSS RunState g_main;

void ReportLine(const char* prefix, const char* text)
{
    char line[kPendingClassChars + kPendingMessageChars + 64];
    // A line too long for the buffer is cut.
    if (std::snprintf(line, sizeof line, "%s%s\n", prefix, text) < 0)
        return;
    mvHook_writeVmOutput(line);
}

// The main class's arguments as a String[] on the main thread's stack.
bool PushArguments(VmThread* thread, int argc, char** argv)
{
    RtClass* arrayClass = ArrayClassOf(StringClass());
    const std::int32_t count = argc > 0 && argv ? argc : 0;
    JavaRef array = arrayClass ? NewArray(arrayClass, count) : 0;
    if (!array)
        return false;
    PushRef(thread, array);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* text = argv[i] ? argv[i] : "";
        JavaRef string = InternUtf8(text, std::strlen(text));
        if (!string)
            return false;
        NoteReferenceStore(&ArrayElements<JavaRef>(thread->sp[0])[i]);
        ArrayElements<JavaRef>(thread->sp[0])[i] = string;
    }
    return true;
}

int RunMain(const char* mainClass, int argc, char** argv)
{
    char name[1025];
    std::size_t length = std::strlen(mainClass);
    if (length >= sizeof name)
        length = sizeof name - 1;
    for (std::size_t i = 0; i < length; ++i)
        name[i] = mainClass[i] == '.' ? '/' : mainClass[i];
    name[length] = '\0';
    VmThread* main = CurrentThread();
    RtClass* cls = LoadClass(name);
    if (!cls) {
        char text[kPendingClassChars + kPendingMessageChars + 4];
        std::snprintf(text, sizeof text, "%s%s%s", main->pendingClass, main->hasMessage ? ": " : "",
            main->hasMessage ? main->pendingMessage : "");
        ReportLine("Uncaught exception: ", text);
        ClearPendingException(main);
        return 1;
    }
    const RtMethod* method = FindMethod(cls, "main", "([Ljava/lang/String;)V");
    if (!method || !(method->accessFlags & kAccStatic) || method->owner != cls) {
        ReportLine("Error: no main method in ", name);
        return 1;
    }
    if (!PushArguments(main, argc, argv)) {
        ReportLine("Uncaught exception: ", "java/lang/OutOfMemoryError");
        return 1;
    }
    if (!PushFrame(main, method, FrameKind::Bottom) || !PushInitializationFrames(main, cls))
        return 1;
    Schedule();
    if (ExitRequested())
        return ExitCode();
    return g_main.mainUncaught ? 1 : 0;
}

} // namespace

void ReportUncaught(JavaRef throwable)
{
    char text[kPendingClassChars + kPendingMessageChars];
    DescribeThrowable(throwable, text, sizeof text);
    ReportLine("Uncaught exception: ", text);
    mvHook_setStdoutMode(1);
    PrintStackTrace(throwable);
    mvHook_setStdoutMode(0);
    if (IsMainThread(CurrentThread()))
        g_main.mainUncaught = true;
}

void NoteMainUncaught() { g_main.mainUncaught = true; }

void SetStressForNextRun(bool on) { g_main.stress = on; }

} // namespace platform::vm

using namespace platform::vm;

int kvm_main(const char* classPath, const char* mainClass, int argc, char** argv)
{
    (void)classPath; // the class path is "/app.jar" behind the ROM
    RegisterLangNatives();
    if (!mainClass || !*mainClass) {
        mvHook_writeVmOutput("Error: class not specified\n");
        mvHook_fatalExit(-1);
    }
    mvHook_initCodeCache();
    if (!CoreStart())
        mvHook_fatalExit(-1);
    bool ticking = false;
    try {
        if (g_main.stress)
            SetStressCollection(true);
        if (!SchedulerStart())
            vmFatalError("no memory for the scheduler");
        if (!PreallocateErrors())
            vmFatalError("no memory for the preallocated errors");
        ticking = mvHook_startTicks() != 0;
        mvHook_onVmStarted();
        const int exitCode = RunMain(mainClass, argc, argv);
        mvHook_stopTicks();
        mvHook_noop();
        CoreStop();
        return exitCode;
    } catch (...) {
        // The run is left (fatal error, kill): only the cleanup, then on to the start function
        if (ticking)
            mvHook_stopTicks();
        CoreStop();
        throw;
    }
}
