// The handset's simple devices in one include: power, LEDs and vibrator, sound, phone, the
// connection manager, and the simulator that holds their state.
#pragma once

#include "platform/device/ConnMgr.h"
#include "platform/device/NLed.h"
#include "platform/device/Phone.h"
#include "platform/device/Power.h"
#include "platform/device/Simulator.h"
#include "platform/device/Sound.h"
