// The host tests run the host's code in the test process, with the links a started program has.
#include "host/HostLinks.h"

namespace {

[[maybe_unused]] const bool g_linked = (RegisterHostLinks(), true);

} // namespace
