// The toolkit's table as the port keeps it, and the bounded count of the port's GUI events
// that wait for Java's answer.
#include "graphics/QgurToolkit.h"

#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

constexpr int32_t kMaxOutstanding = 49;

struct ToolkitModule {
    QgurToolkitLink link {};
    std::atomic<int32_t> outstanding { 0 };
};

ToolkitModule& Toolkit() { return platform::win::Module<ToolkitModule>(); }

void ResetToolkit()
{
    Toolkit().link = QgurToolkitLink {};
    Toolkit().outstanding = 0;
}
MIVREL_TEST_RESET(Graphics, ResetToolkit);

} // namespace

void QgurSetToolkitLink(const QgurToolkitLink& link) { Toolkit().link = link; }

const QgurToolkitLink& QgurToolkit() { return Toolkit().link; }

int32_t QgurGet(int32_t component, QgurValue what)
{
    return Toolkit().link.get ? Toolkit().link.get(component, what) : -1;
}

int32_t QgurPostGuiEvent(const QgurGuiEvent& event)
{
    ToolkitModule& toolkit = Toolkit();
    if (!toolkit.link.postGuiEvent || toolkit.outstanding.load() >= kMaxOutstanding)
        return 0;
    ++toolkit.outstanding;
    toolkit.link.postGuiEvent(&event);
    return 1;
}

void QgurOnGuiEventDone()
{
    // an answer without its event (a second answer) leaves the count at 0
    int32_t count = Toolkit().outstanding.load();
    while (count > 0 && !Toolkit().outstanding.compare_exchange_weak(count, count - 1)) { }
}

bool QgurIsGuiEventQueueFull() { return Toolkit().outstanding.load() >= kMaxOutstanding; }
