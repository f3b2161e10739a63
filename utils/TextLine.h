// Line reader over a narrow text buffer (descriptors, manifests): CR, LF and CR LF end a line.
#pragma once

#include <string>

struct TextLineReader {
    const char* text = nullptr;
    int lengthBytes = 0;
    int position = 0;
};

// 0 when the position is at or past the end. Otherwise the bytes up to the first CR or LF (or
// the end) go into `line`, *nextPosition is the position after the line break, the reader moves
// there unless `peek` is set, and the result is 1.
int ReadTextLine(TextLineReader& reader, std::string& line, int* nextPosition, int peek);
