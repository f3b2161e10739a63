// The debug sink: one process-wide object, made at the first line, that writes each line to the
// sinks the environment named and to the capture while one runs.
#include "platform/win/Debug.h"

#include "platform/win/ModuleState.h"
#include "platform/win/PosixDebug.h"
#include "platform/win/Text.h"
#include "platform/win/Utf.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::win {

namespace {

class DebugSink {
public:
    DebugSink()
    {
        const char* toStderr = std::getenv("MIVREL_DEBUG_STDERR");
        m_toStderr = toStderr && std::strcmp(toStderr, "1") == 0;
        const char* file = std::getenv("MIVREL_DEBUG_FILE");
        if (file && *file)
            m_fd = posix_debug::OpenAppend(file);
    }
    ~DebugSink()
    {
        if (m_fd >= 0)
            posix_debug::Close(m_fd);
    }
    DebugSink(const DebugSink&) = delete;
    DebugSink& operator=(const DebugSink&) = delete;

    // Called with the module lock held.
    void Write(std::u16string_view line)
    {
        if (m_capture)
            m_capture->append(line);
        if (!m_toStderr && m_fd < 0)
            return;
        std::string text = ToUtf8(line);
        // One write per line, so lines of several processes in one file do not interleave.
        if (m_toStderr)
            posix_debug::WriteAll(posix_debug::kStandardError, text);
        if (m_fd >= 0)
            posix_debug::WriteAll(m_fd, text);
    }

    std::optional<std::u16string> m_capture;

private:
    bool m_toStderr = false;
    int m_fd = -1;
};

struct DebugModule {
    std::mutex lock; // guards sink
    std::unique_ptr<DebugSink> sink;

    DebugSink& Sink()
    {
        if (!sink)
            sink = std::make_unique<DebugSink>();
        return *sink;
    }
};

// Made once and never destroyed: timer and other threads may still write while the process
// exits.
DebugModule& DebugState() { return platform::win::Module<DebugModule>(); }

} // namespace

void StartDebugCapture()
{
    std::lock_guard lock(DebugState().lock);
    DebugState().Sink().m_capture.emplace();
}

std::u16string CapturedDebugOutput()
{
    std::lock_guard lock(DebugState().lock);
    auto& capture = DebugState().Sink().m_capture;
    return capture ? *capture : std::u16string();
}

void StopDebugCapture()
{
    std::lock_guard lock(DebugState().lock);
    DebugState().Sink().m_capture.reset();
}

void ResetDebugOutputForTests()
{
    std::lock_guard lock(DebugState().lock);
    DebugState().sink.reset();
}
MIVREL_TEST_RESET(Kernel, ResetDebugOutputForTests);

} // namespace platform::win

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (!lpOutputString)
        return;
    auto& module = platform::win::DebugState();
    std::lock_guard lock(module.lock);
    module.Sink().Write(lpOutputString);
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (!lpOutputString)
        return;
    std::u16string wide;
    for (const char* p = lpOutputString; *p; ++p)
        wide += platform::win::AnsiToWide(static_cast<unsigned char>(*p));
    OutputDebugStringW(wide.c_str());
}
