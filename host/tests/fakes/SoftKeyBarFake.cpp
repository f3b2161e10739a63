// The port's soft-key bar.
#include "graphics/SoftKeyBar.h"

#include "host/tests/fakes/WindowStubs.h"

#include <string>

void ShowSoftKeyBar(int show)
{
    // The raw number is logged, so 2 appears as "ShowSoftKeyBar 2" and not as 1.
    window_stubs::Recorder().Record("ShowSoftKeyBar " + std::to_string(show));
}
int32_t QmSoftkeyClearLabels()
{
    window_stubs::Recorder().Record("QmSoftkeyClearLabels");
    return 0;
}
