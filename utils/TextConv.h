// Text between the platform's UTF-16 ("wide") and UTF-8 or the ANSI code page ("narrow"), for
// descriptors, JAR data, protocols and the VM. A length of -1 means: up to the NUL. The *Alloc
// forms return NUL-terminated buffers from malloc (free them with free), null when out of memory.
#pragma once

#include <string>

char* WideToUtf8Alloc(const char16_t* text, int length);
char16_t* Utf8ToWideAlloc(const char* text, int length);
char16_t* AcpToWideAlloc(const char* text, int length);
char* WideToAcpAlloc(const char16_t* text, int length);
// Each character lower-cased; null for a null text.
char16_t* WideToLowerAlloc(const char16_t* text, int length);

std::u16string Utf8ToWString(const char* text, int length);
std::string WideToAcpString(const char16_t* text, int length);
void AcpStringToWString(const std::string& text, std::u16string& wide);
std::u16string AcpStringToWString(const std::string& text);
void WStringToAcpString(const std::u16string& text, std::string& narrow);
// `narrow` becomes `text` in the ANSI code page; returns `narrow`.
std::string& FormatNarrowInto(std::string& narrow, const std::u16string& text);
