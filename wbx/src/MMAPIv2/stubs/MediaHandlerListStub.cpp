// Until the media players are built: the port supports no media type and plays no tone.
#include "wbx/src/MMAPIv2/MediaHandlerList.h"

const int32_t* MediaHandlerList_GetAll(int32_t* outCount)
{
    if (outCount)
        *outCount = 0;
    return nullptr;
}

const MediaHandlerTable* MediaHandlerList_Find(int32_t) { return nullptr; }

int32_t ToneSeq_PlayTone(int32_t, int32_t, int32_t) { return -1; }

void ToneSeq_StopTones() { }
