// The Java clock: the handset's system time taken as a base when the VM starts and resumes, and
// advanced with the port's tick time in between, so a change of the handset's clock shows at the
// next start or resume and never as a jump while Java runs. The base is per run (VM bss section).
#pragma once

#include <cstdint>

void mvTime_resync();
// Milliseconds since 1970-01-01 UTC.
int64_t mvTime_currentMillis();
// The port's tick time in milliseconds.
int64_t mvTime_elapsedMillis();
