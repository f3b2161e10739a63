// The bridge between the toolkit's GUI events and Java. Outward, the sink queues each event for
// the UI event thread with its component's kind and its response, which travels as a word of
// the services layer's closed table of response functions (one per row of the toolkit's
// response table), never as an address. Inward, KivoGUIEvent.notifyDone hands Java's answer to
// the function of that word; an unknown word is logged and nothing runs. VM run thread.
#pragma once

#include "platform/vm/Bindings.h"

#include <cstdint>
#include <span>

struct QginGUIEvent;

std::span<const platform::vm::NativeBinding> GuiEventNativeBindings();

// The toolkit's sink (QginGUIEventSetHandler): a refused post ends the run ("GUIToolKit error").
int32_t mvGuiToolkit_postGUIEvent(int32_t response, const QginGUIEvent* event);

// The function of a row of the toolkit's response table, given the seven response words; null
// for a token outside the table.
using mvGuiResponder = void (*)(const int32_t* record);
mvGuiResponder mvGuiToolkit_responderOf(int32_t response);
// The word that carries the response of the toolkit's token to Java; 0 outside the table.
int32_t mvGuiToolkit_responseWord(int32_t response);
// Queues the ten-word GUI event; a refusal ends the run.
int32_t mvGuiEvent_post(int32_t component, int32_t kind, int32_t id, int32_t param1, int32_t param2,
    int32_t param3, int32_t param4, int32_t first, mvGuiResponder responder);
