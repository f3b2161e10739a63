// The user's UI language: whether it is written right to left, and its help page.
#pragma once

#include "platform/win/Types.h"

// 1 when the language is one of the 20 right-to-left UI languages (Arabic in its national
// forms, Hebrew, Urdu, Farsi), else 0.
int IsRtlLanguage(LANGID language);
// Starts the help viewer "peghelp.exe" on "\Windows\Mivrel%04X.htm" for the user's UI language
// when that page exists. Returns 0 in every case.
int LaunchHelp();
