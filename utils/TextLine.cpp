// The narrow line reader; see TextLine.h.
#include "utils/TextLine.h"

// Splits a narrow text buffer into lines, one per call, and moves the reader past each break so
// that the next call starts on the following line.
int ReadTextLine(TextLineReader& reader, std::string& line, int* nextPosition, int peek)
{
    if (!reader.text || reader.position < 0 || reader.position >= reader.lengthBytes)
        return 0;
    int end = reader.position;
    while (end < reader.lengthBytes && reader.text[end] != '\r' && reader.text[end] != '\n')
        ++end;
    line.assign(reader.text + reader.position, reader.text + end);
    int next = end;
    if (next < reader.lengthBytes) {
        bool cr = reader.text[next] == '\r';
        ++next;
        // "a\r\nb" continues at index 3, while "a\n\nb" yields an empty line in between.
        if (cr && next < reader.lengthBytes && reader.text[next] == '\n')
            ++next;
    }
    if (nextPosition)
        *nextPosition = next;
    if (!peek)
        reader.position = next;
    return 1;
}
