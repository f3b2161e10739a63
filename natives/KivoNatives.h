// The natives of the toolkit's Java peers (com/mivrel/kivo): each Java component owns one
// toolkit component, whose handle it keeps in `kivoHandle`; every property goes straight to the
// toolkit function of the component. KivoComponent.nativeInitialize starts the toolkit on this
// port's table for the VM run, with the GUI event sink of GuiEventNatives.h; the run's stop
// finalises it. VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> KivoNativeBindings();

// The VM callback of the toolkit: the stopped run finalises it.
void mvGuiToolkit_onVmStopped();
