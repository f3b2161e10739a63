// The natives of the Java media classes (com/mivrel/media and com/mivrel/media/core) over the
// media layer's handler tables, which Java holds as ids of the run's table registry
// (MediaTables.h): media types and the manager's lists, a player's life, streams, input streams
// and buffers, and the controls of a player. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

std::span<const platform::vm::NativeBinding> MediaNativeBindings();
std::span<const platform::vm::NativeBinding> MediaStreamNativeBindings();
std::span<const platform::vm::NativeBinding> MediaControllerNativeBindings();

// The media types with a player, and their MIME types into a String array of at least that
// length (under a handle scope; shorter arrays get what fits).
std::int32_t mvMediaHandler_getCount();
void mvMediaHandler_getNames(JavaRef names);
