// The VM window's platform-request list: a MIDlet's request is queued here on the VM run thread
// and handled on the window thread (PlatformRequestHandlers), first in, first out. One lock
// guards the list, held only while an address is appended or taken off.
#pragma once

#include <optional>
#include <string>

// Called when a request was queued and none is being handled; the VM window posts
// WM_PLATFORM_REQUEST to itself when the MIDlet runs.
using PlatformRequestPoster = void (*)();
void SetPlatformRequestPoster(PlatformRequestPoster poster);

// VM run thread.
void QueuePlatformRequest(std::u16string url);

std::optional<std::u16string> PlatformRequestList_Take();
bool PlatformRequestList_Empty();
void PlatformRequestList_Clear();
// The handler marks the time it works on a request: a request queued meanwhile is taken by the
// same loop and posts nothing.
void PlatformRequestList_SetBusy(bool busy);
