// The date field (kind 10): one or two lines showing a date, a time or both, with a focus mark on
// the part the keys or the pen select. It keeps the value; the texts it shows and the editing are
// the port's native date and time editor's, which formats both parts into the field's buffers and
// opens its calendar or clock once Java has lent the screen. Module row 25. VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QGIN_RECORD QginDateField {
    QginComponent common;
    uint32_t tag; // DFIE
    int32_t valid;
    int32_t year;
    uint8_t month; // 0..11
    uint8_t day; // 1..31
    uint8_t hour; // 0..23
    uint8_t minute; // 0..59
    int32_t inputMode; // 1 date, 2 time, 3 both
    int32_t editing; // 1 from the select until the native editor closes
    int32_t focusedPart; // 1 date line, 2 time line
    int32_t dateText; // string buffers of 64 characters the port fills
    int32_t timeText;
    int32_t title; // QginString, -1 for none
};

constexpr int32_t kQginDateFieldKind = 10;
constexpr int32_t kQginDateFieldHandlers = 35;
constexpr int32_t kQginDateFieldTextCapacity = 64;

enum : int32_t {
    QG_DFIELD_EVT_CREATED = 29,
    QG_DFIELD_EVT_DELETING = 30,
    QG_DFIELD_EVT_TIME_CHANGED = 31,
    QG_DFIELD_EVT_INPUT_MODE_CHANGED = 32,
    QG_DFIELD_EVT_FOCUS_CHANGED = 33,
    QG_DFIELD_EVT_TITLE_CHANGED = 34,
};

int32_t QginDateFieldInitialize(int32_t styleCount, const char* const* styles);
int32_t QginDateFieldFinalize();

int32_t QginDateFieldCreate(int32_t appType);
void QginDateFieldDelete(int32_t field);
// Error 3 for a number above 34 or null; the previous handler.
QginComEvtHandler QginDateFieldSetComEvtHandler(int32_t number, QginComEvtHandler handler);
QginKeyEvtHandler QginDateFieldSetKeyEvtHandler(QginKeyEvtHandler handler);

int32_t QginDateFieldIsValid(int32_t field);
// Error 5 while the field holds no value.
int32_t QginDateFieldGetYear(int32_t field);
int32_t QginDateFieldGetMonth(int32_t field);
int32_t QginDateFieldGetDay(int32_t field);
int32_t QginDateFieldGetHour(int32_t field);
int32_t QginDateFieldGetMinute(int32_t field);
// Error 3 for a date or time that does not exist (Julian calendar before October 1582,
// Gregorian from it, 5-14 October 1582 missing). SetTime sends event 31 unless the value is
// already held; SetTimeR2 sends nothing.
void QginDateFieldSetTime(
    int32_t field, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
void QginDateFieldSetTimeR2(
    int32_t field, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
int32_t QginDateFieldInvalidate(int32_t field);
void QginDateFieldSetInputMode(int32_t field, int32_t mode);
int32_t QginDateFieldGetInputMode(int32_t field);
void QginDateFieldSetFocus(int32_t field, int32_t part);
int32_t QginDateFieldGetFocus(int32_t field);
int32_t QginDateFieldSetTitle(int32_t field, const char16_t* characters, int32_t length);
int32_t QginDateFieldGetTitle(int32_t field);
void QginDateFieldSetEditing(int32_t field, int32_t editing);
int32_t QginDateFieldIsEditing(int32_t field);
// The port's buffers: part 2 the time text, any other the date text.
int32_t QginDateFieldGetText(int32_t field, int32_t part);

// The days of a month (0..11) of a year, by the calendar in force in that month.
int32_t QginDateFieldDaysInMonth(int32_t year, int32_t month);

int32_t QginDateFieldDefaultComEvtHandler(QginComEvent* event);
int32_t QginDateFieldDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginDateFieldDefaultPointerEvtHandler(QginPointerEvent* event);

// Java's answer to the screen request: the editor opens while editing is still set.
void QginDateFieldScreenGranted(const QginGUIEvent* record);
