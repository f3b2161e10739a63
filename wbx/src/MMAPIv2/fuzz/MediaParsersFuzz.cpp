// libFuzzer target: every media file parser's signature test and the tone-sequence parser over
// arbitrary bytes, in a buffer exactly as long as the input, so any read past it stops the
// sanitizer. A parsed sequence is played to its end and positioned at times taken from the data.
#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/mvToneSequence.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    std::vector<uint8_t> data(input, input + size);
    const int32_t length = static_cast<int32_t>(size);
    for (int32_t type = kMediaTypeFirst; type <= kMediaTypeLast; ++type) {
        std::unique_ptr<BasicMediaFileParser> parser(
            QmMediaType::FileParser(type, data.data(), length));
        parser->CheckSignature();
        parser->IsPlayable();
    }
    const int32_t tick = size > 4 ? 1 + data[2] * 50 : 2000;
    mvToneSequence* sequence
        = mvToneSequence_parse(data.data(), length, tick, std::malloc, std::free);
    if (!sequence)
        return 0;
    int64_t sum = 0;
    mvToneEvent event;
    int32_t result;
    int32_t events = 0;
    while ((result = mvToneSequence_next(sequence, &event)) == 1) {
        sum += static_cast<int64_t>(event.ticks) * tick;
        ++events;
    }
    // A parsed sequence plays through, its events adding up to its duration.
    if (result != 0 || sum != mvToneSequence_getDuration(sequence)
        || events != sequence->eventCount)
        std::abort();
    mvToneSequence_seek(sequence, sum / 2);
    while (mvToneSequence_next(sequence, &event) == 1) { }
    mvToneSequence_seek(sequence, INT64_MAX);
    mvToneSequence_free(sequence);
    return 0;
}
