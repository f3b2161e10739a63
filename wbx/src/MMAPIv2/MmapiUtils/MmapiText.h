// UTF-8 and UTF-16 conversions of the media layer, through the platform's UTF-8 code page. A
// length of -1 means up to the terminating zero (which is not converted); 0 converts nothing.
// A failed conversion is logged and the length functions give 0. Any thread.
#pragma once

#include <string>

int WideToUtfLen(const char16_t* text, int length);
// The target holds WideToUtfLen bytes; returns the bytes written.
int WideToUtf(const char16_t* text, int length, char* target);
int UtfToWideLen(const char* text, int length);
int UtfToWide(const char* text, int length, char16_t* target);

// Texts of the media exceptions: a string of the converted length filled with '-' and converted
// into, so that a failed conversion leaves dashes.
std::string MmapiWideToUtf8(const std::u16string& text);
std::u16string MmapiUtf8ToWide(const std::string& text);
