// The port's side of the toolkit: its set-up, which the toolkit's start runs last with its
// style strings, and which installs the port's handlers in the toolkit's classes (the native
// scroll bar's, the text box's masking mode, the command menu's back label).
#pragma once

#include <cstdint>

// 0, or a negative code that undoes the toolkit's start.
int32_t QgurInitialize(int32_t styleCount, const char* const* styles);
