// SIGINT and SIGTERM to the host: the running MIDlet is stopped as the power key stops it (its
// destroyApp(true), the stop guard bounding the wait), then the host ends with 128 + the signal.
// With no MIDlet running the host ends at once; a second signal ends it at once too.
#pragma once

void EndOnStopSignals();
