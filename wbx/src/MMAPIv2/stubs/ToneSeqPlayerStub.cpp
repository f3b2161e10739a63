// Until the tone-sequence player is built: its table recognises no data and makes no player.
#include "wbx/src/MMAPIv2/ToneSeqPlayer.h"

namespace {

int32_t None() { return 0; }
// The failing functions differ only in their parameters, each fitting the table entries it fills.
int32_t Fail(int32_t) { return -1; }
int32_t Zero(int32_t) { return 0; }
int32_t NoData(const uint8_t*, int32_t) { return 0; }
// Clears the caller's pointer, so it is not left unset although the call returns 0.
int32_t NoText(const char16_t** text)
{
    if (text)
        *text = nullptr;
    return 0;
}
int32_t FailSize(int32_t, int32_t*, int32_t*) { return -1; }
int32_t FailSet(int32_t, const uint8_t*, int32_t) { return -1; }
int32_t FailStart(int32_t, int32_t) { return -1; }
int32_t FailTime(int32_t, int32_t, int32_t) { return -1; }

// Filled by position, so the entries must stay in the order of MediaHandlerTable's fields.
const MediaHandlerTable kTable = { 257, NoText, NoData, NoData, Fail, Zero, FailSize, None, Zero,
    FailSet, Fail, FailStart, Fail, Fail, Fail, Fail, Fail, FailSize, FailTime, FailSize, Fail,
    Fail, Fail, nullptr, nullptr, nullptr, nullptr, nullptr };

} // namespace

const MediaHandlerTable* ToneSeqPlayer_HandlerTable() { return &kTable; }
