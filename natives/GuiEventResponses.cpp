// The toolkit's side of the GUI event bridge: its sink and its response rows.
#include "natives/GuiEventNatives.h"

#include "toolkit/QginComponent.h"
#include "toolkit/QginEvent.h"
#include "vmservices/mvLog.h"

#include <iterator>

namespace {

// One response function per row of the toolkit's table; the record is the seven response words,
// whose second word is the component.
template <std::int32_t Token> void Respond(const std::int32_t* record)
{
    QginGUIEventRespond(Token, reinterpret_cast<const QginGUIEvent*>(record));
}

// Row 0 (no response of its own) is the empty one.
constexpr mvGuiResponder kResponders[]
    = { Respond<kQginResponseEmpty>, Respond<kQginResponseEmpty>, Respond<kQginResponseTextInput>,
          Respond<kQginResponseDateField>, Respond<kQginResponsePopUpListOpen> };
static_assert(std::size(kResponders) == kQginResponsePopUpListOpen + 1);

} // namespace

mvGuiResponder mvGuiToolkit_responderOf(int32_t response)
{
    if (response < 0 || response >= static_cast<std::int32_t>(std::size(kResponders)))
        return nullptr;
    return kResponders[response];
}

int32_t mvGuiToolkit_postGUIEvent(int32_t response, const QginGUIEvent* event)
{
    const std::int32_t kind = event->component == -1 ? 0 : QginComponentGetType(event->component);
    const mvGuiResponder responder = mvGuiToolkit_responderOf(response);
    if (!responder)
        mvLog_warning("[mvGuiToolkit_postGUIEvent] unknown response %d\n", response);
    return mvGuiEvent_post(event->component, kind, event->id, event->param1, event->param2,
        event->param3, event->param4, event->first, responder);
}
