// What the descriptor library asks of the program that links it: a sink for its few log lines
// and the system's default "microedition.configuration". The VM's services layer and the
// application manager each install their own; without one, lines are dropped and the default
// is "CLDC-1.1". Set once at start-up, before any other thread uses the library.
#pragma once

#include <cstdint>

constexpr int32_t kOamsLogError = 1;
constexpr int32_t kOamsLogWarning = 2;
constexpr int32_t kOamsLogInfo = 3;

struct OamsHost {
    void (*log)(int32_t level, const char* line) = nullptr;
    const char* (*defaultConfiguration)() = nullptr;
};

void OamsSetHost(const OamsHost& host);
void OamsResetHost();

// printf-style; the line is cut at 255 bytes.
void OamsLog(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* OamsDefaultConfiguration();
