// The daemon's shared structures, one set per process: the message store, the listener list
// over it and the test relay's waiter. The program owns one; tests make their own.
#pragma once

#include "proj/mivreldaemon/SmsListener.h"
#include "proj/mivreldaemon/SmsMsgStore.h"
#include "proj/mivreldaemon/WmaSmsNciData.h"

struct DaemonState {
    SmsMsgStore store;
    SmsListenerList listeners { store };
    WmaSmsNciData relay;
};
