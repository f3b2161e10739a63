/*
 * Keeps one process-wide on/off flag, atomic so that threads can share it.
 */
#include "host/TckMode.h"

#include <atomic>

namespace {

std::atomic<int> g_tckMode { 0 };

} // namespace

void SetTckMode(int on) { g_tckMode = on ? 1 : 0; }

int IsTckMode() { return g_tckMode; }
