// The tone-sequence player's handler table (type 257), complete in its static image.
#pragma once

#include "wbx/src/MMAPIv2/MediaHandlerList.h"

const MediaHandlerTable* ToneSeqPlayer_HandlerTable();
