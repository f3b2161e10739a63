// The gauge (kind 9): a framed horizontal bar filled in proportion to a value between 0 and a
// maximum; in mode 0 the left and right keys change the value, in mode 1 (indefinite) the
// maximum is 10 and Java steps the bar with increment, decrement and idle. Module row 24.
// VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginGauge {
    QginComponent common;
    uint32_t tag; // GGE$
    int32_t mode; // 0 value, 1 indefinite
    int32_t value; // 0..maximum
    int32_t maximum; // above 0
    int32_t incremental; // the argument of the last increment, decrement or idle
};

enum : int32_t {
    QG_GGE_EVT_CREATED = 29,
    QG_GGE_EVT_DELETING = 30,
    QG_GGE_EVT_MODE = 31,
    QG_GGE_EVT_VALUE = 32,
    QG_GGE_EVT_MAXIMUM = 33,
    QG_GGE_EVT_INCREMENT = 34,
    QG_GGE_EVT_DECREMENT = 35,
    QG_GGE_EVT_IDLE = 36,
};

constexpr int32_t kQginGaugeIndefiniteMaximum = 10;

int32_t QginGaugeInitialize(int32_t styleCount, const char* const* styles);
int32_t QginGaugeFinalize();

int32_t QginGaugeCreate(int32_t appType);
void QginGaugeDelete(int32_t gauge);
void QginGaugeSetMode(int32_t gauge, int32_t mode);
int32_t QginGaugeGetMode(int32_t gauge);
void QginGaugeSetValue(int32_t gauge, int32_t value);
int32_t QginGaugeGetValue(int32_t gauge);
void QginGaugeSetMaxValue(int32_t gauge, int32_t maximum);
int32_t QginGaugeGetMaxValue(int32_t gauge);
// Mode 1 only (error 5 otherwise).
void QginGaugeIncrement(int32_t gauge, int32_t incremental);
void QginGaugeDecrement(int32_t gauge, int32_t incremental);
void QginGaugeIdle(int32_t gauge, int32_t incremental);

// The filled length of a bar of the width (in 64 bits, so no product overflows).
int32_t QginGaugeBarLength(int32_t width, int32_t value, int32_t maximum);

int32_t QginGaugeDefaultComEvtHandler(QginComEvent* event);
// Replaces the class record's handler of an event (0..36, error 3 otherwise), as a derived
// class does: the previous one, which the new one may call.
QginComEvtHandler QginGaugeSetEventHandler(int32_t number, QginComEvtHandler handler);
int32_t QginGaugeActiveKeyEvtHandler(QginKeyEvent* event);
