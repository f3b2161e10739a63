// The toolkit's table for the port's native controls (graphics/QgurToolkit.h), handed over at
// the toolkit's start before the port's set-up runs. VM run thread only.
#pragma once

#include "toolkit/QginEvent.h"

void QginRegisterPortLink();
// The response row of the port's GUI events: one fewer waits for Java's answer.
void QginPortEventDone(const QginGUIEvent* record);
