// The module table: 32 rows in a fixed order, each with the bits it sets in the started masks
// and its initialiser and finaliser. Graphics, text and the component core start before any
// component class, the common look before the classes that copy it. Rows of classes that have
// no code yet hold the empty pair.
#include "toolkit/Qgin.h"

#include "graphics/Qgur.h"
#include "toolkit/QginAlert.h"
#include "toolkit/QginButton.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginCommandMenu.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginConfirm.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginEvent.h"
#include "toolkit/QginGauge.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginImplicitList.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginList.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginLook.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginPortLink.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/QginTextInput.h"
#include "toolkit/QginTicker.h"

#include <cstring>
#include <span>

namespace {

using Initialiser = int32_t (*)(int32_t styleCount, const char* const* styles);
using Finaliser = int32_t (*)();

struct ModuleRow {
    uint32_t maskA;
    uint32_t maskB;
    Initialiser initialise;
    Finaliser finalise;
};

int32_t NoStart(int32_t, const char* const*) { return 0; }
int32_t NoStop() { return 0; }
int32_t EventsStart(int32_t, const char* const*) { return QginGUIEventInitialize(); }
int32_t GraphicsStart(int32_t, const char* const*) { return QginGraphicsInitialize(); }
int32_t GraphicsStop() { return QginGraphicsFinalize(); }
int32_t CoreStart(int32_t, const char* const*) { return QginComponentCoreInitialize(); }
int32_t CoreStop() { return QginComponentCoreFinalize(); }
// The common look is the list box's look; the list box also registers as a scroll-bar owner.
int32_t LookStart(int32_t, const char* const*)
{
    const int32_t result = QginLookInitialize();
    return result < 0 ? result : QginListBoxInitialize();
}
int32_t LookStop() { return QginLookFinalize(); }
int32_t TextStart(int32_t, const char* const*) { return QginTextInitialize(); }
int32_t TextStop() { return QginTextFinalize(); }

constexpr ModuleRow Empty(uint32_t maskA, uint32_t maskB)
{
    return { maskA, maskB, NoStart, NoStop };
}

constexpr ModuleRow kModules[33] = {
    Empty(0, 0x1), Empty(0, 0x2), Empty(0, 0x4), { 0, 0x8, EventsStart, NoStop }, // GUI events
    Empty(0, 0x10), Empty(0, 0x20), Empty(0, 0x40),
    { 0, 0x80, GraphicsStart, GraphicsStop }, // graphics
    Empty(0, 0x100), { 0, 0x400, TextStart, TextStop }, // text
    { 0, 0x800, CoreStart, CoreStop }, // component core
    { 0, 0x1000, QginButtonInitialize, QginButtonFinalize }, // button
    { 0, 0x2000, QginTextInputInitialize, QginTextInputFinalize }, // text input
    { 0, 0x4000, QginScrollBarInitialize, QginScrollBarFinalize }, // scroll bar
    { 0, 0x8000, QginListItemInitialize, QginListItemFinalize }, // list item
    { 0, 0x10000, QginListInitialize, QginListFinalize }, // list
    { 0, 0x20000, LookStart, LookStop }, // common look of the list boxes
    { 0, 0x40000, QginCheckBoxInitialize, QginCheckBoxFinalize }, // check-box group
    { 0, 0x80000, QginRadioButtonInitialize, QginRadioButtonFinalize }, // radio-button group
    { 0, 0x100000, QginTickerInitialize, QginTickerFinalize }, // ticker
    { 0, 0x200000, QginLabelInitialize, QginLabelFinalize }, // label
    { 0, 0x400000, QginTitleInitialize, QginTitleFinalize }, // title
    { 0, 0x800000, QginImplicitListInitialize, QginImplicitListFinalize }, // implicit list
    { 0, 0x1000000, QginTextBoxInitialize, QginTextBoxFinalize }, // text box
    { 0, 0x2000000, QginGaugeInitialize, QginGaugeFinalize }, // gauge
    { 0, 0x4000000, QginDateFieldInitialize, QginDateFieldFinalize }, // date field
    { 0, 0x8000000, QginCommandMenuInitialize, QginCommandMenuFinalize }, // command menu
    { 0, 0x10000000, QginPopUpListInitialize, QginPopUpListFinalize }, // pop-up list
    { 0, 0x20000000, QginConfirmInitialize, QginConfirmFinalize }, // confirmation dialog
    { 0, 0x40000000, QginPopUpInitialize, QginPopUpFinalize }, // pop-up of the pop-up list
    Empty(0, 0x80000000), { 0x10, 0, QginAlertInitialize, QginAlertFinalize }, // alert
    { 0, 0, nullptr, nullptr }, // the end, which no loop reaches
};
constexpr int kRows = 32;

} // namespace

void QginSetPortTable(const GUIToolKitPortTable* port) { QginRunState().port = port; }

const GUIToolKitPortTable* QginGetPortTable() { return QginRunState().port; }

int32_t QginInitialize(
    int32_t styleCount, const char* const* styles, const GUIToolKitPortTable* port)
{
    QginState& state = QginRunState();
    QginSetPortTable(port);
    if (state.maskA || state.maskB) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    state.styleDoja = 0;
    for (int32_t i = 0; styles && i < styleCount; ++i)
        if (styles[i] && std::strcmp(styles[i], "style_doja") == 0)
            state.styleDoja = 1;
    for (const ModuleRow& row : std::span(kModules, kRows)) {
        const int32_t result = row.initialise(styleCount, styles);
        if (result < 0) {
            QginFinalize();
            return result;
        }
        state.maskA |= row.maskA;
        state.maskB |= row.maskB;
    }
    QginRegisterPortLink();
    const int32_t result = QgurInitialize(styleCount, styles);
    if (result < 0) {
        QginFinalize();
        return result;
    }
    state.maskA |= kQginStartedBit;
    return result;
}

int32_t QginFinalize()
{
    QginState& state = QginRunState();
    state.maskA &= ~kQginStartedBit;
    int32_t result = 0;
    for (int row = kRows - 1; row >= 0; --row) {
        const ModuleRow& module = kModules[row];
        if (!(module.maskA & state.maskA) && !(module.maskB & state.maskB))
            continue;
        result = module.finalise();
        if (result < 0)
            return result;
        state.maskA &= ~module.maskA;
        state.maskB &= ~module.maskB;
    }
    return result;
}

uint32_t QginGetModuleMaskA() { return QginRunState().maskA; }
uint32_t QginGetModuleMaskB() { return QginRunState().maskB; }
int32_t QginIsStyleDoja() { return QginRunState().styleDoja; }
