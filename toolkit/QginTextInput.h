// The text input: the editable-text layer between the common part and the text box. It keeps the
// text in a string buffer (growing without a limit, of fixed capacity with one), the MIDP text
// attributes and the caret, and hands the component to the native editor while it is active:
// at once, or after Java has lent the screen (the module's ask-first flag). The native editor
// reads it through the getters and writes the edited text back with QginTextInputReplaceText.
// Module row 12. VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstddef>
#include <cstdint>

struct QGIN_RECORD QginTextInputPart {
    uint32_t tag; // TXIN
    int32_t editable;
    int32_t maxSize; // -1 for no limit
    int32_t text; // QginStringBuffer, -1 for none yet
    int32_t constraints; // Java's word, stored only
    int32_t inputModeText; // QginString, -1 for none
    int32_t caret;
    int32_t password;
    int32_t sensitive;
    int32_t predictive;
    int32_t capitalMode; // 0..2
    int32_t lineBreakAllowed;
    int32_t inputMethodOpen; // 1 while the native editor shows the component
    int32_t title; // QginString, -1 for none
    int32_t layout; // QginTextLayout over the text
};
static_assert(sizeof(QginTextInputPart) == 60);

struct QginTextInput {
    QginComponent common;
    QginTextInputPart input;
};

constexpr int32_t kQginTextInputTagOffset = offsetof(QginTextInput, input);
constexpr int32_t kQginTextInputPartEnd = sizeof(QginTextInput);

// Class events; the native editor's trace names them.
enum : int32_t {
    QG_TXT_EVT_TEXT_CHANGED = 29,
    QG_TXT_EVT_MAX_SIZE_CHANGED = 30,
    QG_TXT_EVT_CONSTRAINTS_CHANGED = 31,
    QG_TXT_EVT_INPUTMODE_TEXT_CHANGED = 32,
    QG_TXT_EVT_EDITABLED_CHANGED = 33,
    QG_TXT_EVT_PASSWORD_MODE_CHANGED = 34,
    QG_TXT_EVT_SENSITIVE_MODE_CHANGED = 35,
    QG_TXT_EVT_PREDICTIVE_MODE_CHANGED = 36,
    QG_TXT_EVT_CAPITAL_MODE_CHANGED = 37,
    QG_TXT_EVT_ALLOWED_LINEBREAK_CHANGED = 38,
    QG_TXT_EVT_TITLE_TEXT_CHANGED = 39,
};

// Module row 12: the ask-first flag (1 at start).
int32_t QginTextInputInitialize(int32_t styleCount, const char* const* styles);
int32_t QginTextInputFinalize();
int32_t QginTextInputSetRequestFirst(int32_t flag);
int32_t QginTextInputGetRequestFirst();

// For the kinds built on it. Init: 1, or 0 when the layout or the common part cannot be made
// (nothing left behind). Release deletes the strings and the layout and releases the common part.
int32_t QginTextInputInit(int32_t handle, QginTextInput* object, QginComEvtHandler classHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind);
void QginTextInputRelease(int32_t handle);
int32_t QginTextInputDefaultComEvtHandler(QginComEvent* event);

int32_t QginTextInputSetText(int32_t input, const char16_t* characters, int32_t length);
int32_t QginTextInputReplaceText(int32_t input, const char16_t* characters, int32_t length);
int32_t QginTextInputInsertText(
    int32_t input, const char16_t* characters, int32_t length, int32_t index);
void QginTextInputDeleteText(int32_t input, int32_t index, int32_t count);
int32_t QginTextInputGetText(int32_t input);
int32_t QginTextInputGetLayout(int32_t input);
int32_t QginTextInputSetMaxSize(int32_t input, int32_t size);
int32_t QginTextInputGetMaxSize(int32_t input);
void QginTextInputSetConstraints(int32_t input, int32_t constraints);
int32_t QginTextInputGetConstraints(int32_t input);
int32_t QginTextInputSetInputModeText(int32_t input, const char16_t* characters, int32_t length);
int32_t QginTextInputGetInputModeText(int32_t input);
void QginTextInputSetCaretPosition(int32_t input, int32_t index);
int32_t QginTextInputGetCaretPosition(int32_t input);
void QginTextInputSetEditable(int32_t input, int32_t flag);
int32_t QginTextInputIsEditable(int32_t input);
void QginTextInputSetPassword(int32_t input, int32_t flag);
int32_t QginTextInputIsPassword(int32_t input);
void QginTextInputSetSensitive(int32_t input, int32_t flag);
int32_t QginTextInputIsSensitive(int32_t input);
void QginTextInputSetPredictive(int32_t input, int32_t flag);
int32_t QginTextInputIsPredictive(int32_t input);
void QginTextInputSetCapitalMode(int32_t input, int32_t mode);
int32_t QginTextInputGetCapitalMode(int32_t input);
void QginTextInputSetAllowedLineBreak(int32_t input, int32_t flag);
int32_t QginTextInputIsAllowedLineBreak(int32_t input);
int32_t QginTextInputSetTitle(int32_t input, const char16_t* characters, int32_t length);
int32_t QginTextInputGetTitle(int32_t input);
int32_t QginTextInputIsInputMethodOpen(int32_t input);
int32_t QginTextInputVerifyString(
    int32_t input, const char16_t* characters, int32_t length, int32_t constraints);
// Hands the code to the VM's fatal platform-error exit.
void QginReportPlatformError(int32_t code);

// Java's answer to the screen request: opens the editor when the screen is still asked for and
// no editor is open yet.
void QginTextInputScreenGranted(const QginGUIEvent* record);
