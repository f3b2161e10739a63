// The game API's key input: while open, the hardware keys go to the foreground program as plain
// key messages instead of the shell's own uses. The calls are recorded ("GXOpenInput",
// "GXCloseInput") so that tests see how often a program opened and closed it.
#pragma once

// 1; nested opens are counted.
int GXOpenInput();
// 1, or 0 when input is not open.
int GXCloseInput();
// How many opens are not closed yet, in this process.
int GXInputOpenCount();
