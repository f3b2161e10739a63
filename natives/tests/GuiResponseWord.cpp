// The services layer's word of a response function, for tests whose toolkit headers share the
// GUI event names with the services layer's.
#include "vmservices/AmUiNotify.h"

#include <cstdint>

int32_t TestGuiResponseWord(void (*handler)(const int32_t* record))
{
    return AmGuiResponseHandlerWord(handler);
}
