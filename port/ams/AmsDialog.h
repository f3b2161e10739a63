// The frame of the manager's dialogs: full-screen modal dialogs from the program's templates,
// each with its soft-key bar; the vertical scrolling of the dialogs whose content is a column of
// label/value rows; the tracking of a child pop-up; the keys and messages that close them; and
// the message box with two given soft-key texts. Window thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <list>
#include <string>

// A dialog that does not end on WM_CLOSE_MODAL_DIALOG.
constexpr INT_PTR kAmsDialogCloseNotHandled = -2;

// The scroll state of a scrolling dialog; the content's offset is `position`.
class CVScrollableDialogImpl {
public:
    void Reset(HWND dialog);
    void SetScrollSize(const RECT& content);
    void SetPage(int page);
    void OnVScroll(int code, int thumbPosition);
    void EnsureVisible(int top, int bottom);
    bool NeedsScrollBar() const;
    // SETTINGCHANGE_RESET: DM_RESETSCROLL (1, 1) to the dialog, then full screen again.
    void OnSettingChange(WPARAM wParam);

    int Position() const { return m_position; }
    int Page() const { return m_page; }
    // The largest position: the range less the page when the page is smaller, else 0.
    int MaxPosition() const;

private:
    void ScrollBy(int delta);

    HWND m_dialog = nullptr;
    int m_page = 0;
    int m_position = 0;
    RECT m_content {};
    bool m_scrollChildren = true;
};

// One label/value row of a scrolling dialog.
struct DialogRow {
    HWND label = nullptr;
    HWND value = nullptr;
};

class AmsDialog {
public:
    AmsDialog(WORD templateId, UINT menuBarId, INT_PTR closeResult);
    virtual ~AmsDialog() = default;
    AmsDialog(const AmsDialog&) = delete;
    AmsDialog& operator=(const AmsDialog&) = delete;

    // Runs the dialog from the program's template; its result, -1 when it cannot run.
    INT_PTR DoModal(HWND owner);
    HWND Window() const { return m_window; }
    HWND Owner() const { return m_owner; }
    HWND MenuBar() const { return m_menuBar; }

protected:
    // The dialog's own message handling after the frame's; return true when handled.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    virtual BOOL OnInitDialog() = 0;

    // The start steps: SHInitDialog full screen, the menu bar (false when it cannot be made),
    // placing full screen, overriding Back.
    void InitialiseFullScreen();
    bool CreateMenuBar();
    void PlaceFullScreen();
    void OverrideBack();
    void End(INT_PTR result);

    WORD m_templateId;
    UINT m_menuBarId;
    INT_PTR m_closeResult;
    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    HWND m_menuBar = nullptr;
    int m_activations = 0;

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

// A dialog whose content is a column of rows: scrolling, the closing keys of the information
// dialogs and the first-activation build.
class AmsRowsDialog : public AmsDialog {
public:
    AmsRowsDialog(HWND opener);
    const std::list<DialogRow>& Rows() const { return m_rows; }
    const CVScrollableDialogImpl& Scroll() const { return m_scroll; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    BOOL OnInitDialog() override;
    virtual void BuildRows() = 0;
    virtual void NarrowRows(int width) = 0;
    // The bottom edge of the last row in client coordinates, 0 without rows.
    int LastRowBottom() const;
    RECT RowRect(const DialogRow& row) const;
    void DestroyRows();
    // Text height plus external leading of a device context of `window`.
    static int LineHeight(HWND window);

    std::list<DialogRow> m_rows;
    CVScrollableDialogImpl m_scroll;
};

// The child pop-up a dialog opened, remembered while it is inactive; destroyed with the dialog.
class CCloseChildDialog {
public:
    void OnActivate(HWND dialog, WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    HWND Child() const { return m_child; }

private:
    HWND m_child = nullptr;
};

// The shared message box with the given soft-key texts: 1 left, 2 right or Back, 0 closed.
INT_PTR ShowMessageBoxWithKeys(HWND owner, const char16_t* text, const char16_t* caption,
    const char16_t* leftText, const char16_t* rightText);

// The ANSI text of a stored attribute value, bounded to its field.
std::u16string Ams_AttributeText(const char* value, size_t fieldBytes);
