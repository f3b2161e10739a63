// The host's test-harness flag, set by the command line and read by the threads and the window.
#pragma once

void SetTckMode(int on);
int IsTckMode();
