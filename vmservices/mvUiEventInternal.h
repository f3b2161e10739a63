// The UI event state shared by the notifications (AmUiNotify.cpp) and the event threads' natives
// (mvUiEvent.cpp): the queue ids of both sets and the modal routing word, in the VM sections.
#pragma once

#include "vmservices/AmUiNotify.h"

namespace mv_ui_event {

struct UiState {
    MvUiQueueIds ids;
    int32_t modal;
};

extern UiState g_ui;

} // namespace mv_ui_event
