// The virtual machine's key and pointer queues, recorded in the order the port posts to them.
#include "graphics/tests/fakes/UiEvents.h"

#include "vmservices/AmUiNotify.h"

#include <mutex>

namespace ui_events {

namespace {

// Stands in for the virtual machine's event queues: each notify function turns its arguments into
// one line of text and appends it to a single process-wide log, and Take swaps the lines out and
// leaves the log empty. One mutex guards both sides, so posts may come from other threads.
struct Log {
    std::mutex lock;
    std::vector<std::string> events;
};

Log& TheLog()
{
    static Log log;
    return log;
}

void Add(const std::string& line)
{
    std::lock_guard guard(TheLog().lock);
    TheLog().events.push_back(line);
}

} // namespace

std::vector<std::string> Take()
{
    std::lock_guard guard(TheLog().lock);
    std::vector<std::string> events;
    events.swap(TheLog().events);
    return events;
}

} // namespace ui_events

int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter)
{
    ui_events::Add("key " + std::to_string(kind) + " " + std::to_string(code) + " "
        + std::to_string(parameter));
    // Kinds 0 to 3 report 1, others 0; both are recorded.
    return kind >= 0 && kind <= 3 ? 1 : 0;
}

int32_t AmNotifyPointerEvent(int32_t kind, int32_t parameter, int32_t x, int32_t y)
{
    ui_events::Add("pen " + std::to_string(kind) + " " + std::to_string(parameter) + " "
        + std::to_string(x) + "," + std::to_string(y));
    return 1;
}

int32_t AmPostRepaintScreenEvent()
{
    ui_events::Add("repaint");
    return 1;
}
