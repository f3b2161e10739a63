// What the dialog files share: a template read into plain fields (DialogTemplate.cpp), the
// per-dialog state the dialog manager keeps (Dialogs.cpp), and the modal run the message box
// uses with a template of its own.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Dialogs.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform::user {

// A menu, class or title field: absent, an ordinal, or text.
struct TemplateField {
    bool present = false;
    bool ordinal = false;
    WORD number = 0;
    std::u16string text;
};

struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string className; // ordinals become the names of the standard classes
    TemplateField title;
    const BYTE* creationData = nullptr; // into the template, or null
};

struct ParsedTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateField menu;
    std::u16string className; // empty: "Dialog"
    std::u16string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    bool italic = false;
    std::u16string face;
    std::vector<TemplateItem> items;
    WORD templateId = 0; // of the resource it came from, when known
};

// Reads DLGTEMPLATE and DLGTEMPLATEEX layouts. A template inside a loaded resource module is
// read within its resource's bytes; false (ERROR_INVALID_DATA) when it does not fit them.
bool ParseDialogTemplate(const void* dialogTemplate, ParsedTemplate& parsed);

constexpr char16_t kDialogClass[] = u"Dialog";

struct DialogState {
    HWND hwnd = nullptr;
    WORD templateId = 0;
    bool modal = false;
    std::atomic<bool> ended { false };
    std::atomic<INT_PTR> result { 0 };
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 0; // the font's base units
    int baseY = 0;
    std::atomic<int> defaultId { 0 };
    std::atomic<HWND> lastFocus { nullptr };
};

std::shared_ptr<DialogState> FindDialogState(HWND dialog);

// Modal run of a parsed template (what DialogBoxIndirectParamW does after reading one).
INT_PTR RunModalDialog(HINSTANCE instance, const ParsedTemplate& parsed, HWND owner,
    DLGPROC dialogProc, LPARAM initParam);

// Gives the focus to a control of the dialog, selecting an edit's text as the handset does.
void FocusDialogControl(HWND control);

} // namespace platform::user
