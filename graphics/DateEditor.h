// The native date and time editor: a full-screen clock (hour and minute) or calendar (year,
// month, day) drawn on the virtual screen, driven by the date-field class's key handler while it
// is open, and the texts of a date field's date and time parts. Everything runs on the VM
// thread; DateEditorState is per run, in the VM's data sections.
#pragma once

#include <cstdint>
#include <string>

struct DateEditorValue {
    int32_t year;
    int32_t month; // 0 January
    int32_t day;
    int32_t hour;
    int32_t minute;
};

// 0 Sunday .. 6; Julian before 15 October 1582.
int32_t DateEditorDayOfWeek(int32_t year, int32_t month, int32_t day);
int32_t DateEditorDaysInMonth(int32_t year, int32_t month);
// "%02d:%02d:00 %s" with the hour modulo 12, or "<TIME>"; "%s,%02d %s %4d", or "<DATE>".
std::u16string DateEditorTimeString(int32_t dateField);
std::u16string DateEditorDateString(int32_t dateField);

// The editor (VM thread): 0 when it opened, -1 when the screen's context could not be made.
int32_t DateEditorLaunch(int32_t dateField);
// Closes it; with events, tells Java the screen and the input are free and asks for a repaint.
void DateEditorBack(int32_t dateField, bool withEvents);
// The value being edited and the focused part (tests).
DateEditorValue DateEditorCurrent();
int32_t DateEditorFocus();
