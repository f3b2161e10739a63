// The state callback of the VM control machine (wbx/src/kjava_ve.h), kept below the services
// layer so that the suite store's MIDlet launch stores it without reaching the machine. Any thread.
#pragma once

#include <cstdint>

using KveStateCallback = void (*)(int32_t code);

void kjava_ve_setStateCallback(KveStateCallback callback);
KveStateCallback kjava_ve_getStateCallback();
