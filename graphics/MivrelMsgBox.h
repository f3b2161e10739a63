// The host's message box: the platform message box's parameters (owner, text, caption, style)
// shown as a full-screen dialog (template 2501) whose body is a "DOIView" text view and whose
// buttons are the soft keys of its menu bar (2500). One instance serves the whole process, so
// a box opened inside another overwrites its data. Runs on the thread that shows it.
#pragma once

#include "graphics/QZDialog.h"

#include <bitset>
#include <string>

constexpr WORD kMsgBoxTemplateId = 2501;
constexpr UINT kMsgBoxMenuBarId = 2500;

class MivrelMsgBox : public QZDialog {
public:
    MivrelMsgBox();

    // Owner, text, caption and style, the results and labels of styles 0, 1 and 4 (another
    // style keeps the results of the call before), and the instance the dialog comes from.
    void Setup(HWND owner, const char16_t* text, const char16_t* caption, UINT style,
        HINSTANCE resourceInstance);

    // The results of the two soft keys and Back, and the keys' texts, set directly (a style
    // without its own button set keeps them).
    void SetKeys(INT_PTR leftResult, INT_PTR rightResult, INT_PTR backResult,
        const char16_t* leftText, const char16_t* rightText);

    HWND MenuBar() const { return m_menuBar; }
    HWND TextView() const { return m_textView; }
    const std::u16string& LeftLabel() const { return m_leftLabel; }
    const std::u16string& RightLabel() const { return m_rightLabel; }

    // The one instance of the process.
    static MivrelMsgBox& Shared();

protected:
    INT_PTR DlgProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnInitDialog() override;
    void OnDestroy() override;
    void OnFirstActivate() override;
    INT_PTR OnCommand(WORD commandId, WORD notifyCode, HWND control) override;

private:
    void CreateBody();
    void OnKeyRelease(UINT key, LPARAM lParam);
    void OnSettingChange();
    bool ButtonEnabled(int command) const;

    INT_PTR m_leftResult = 1;
    INT_PTR m_rightResult = 0;
    INT_PTR m_backResult = 1;
    std::u16string m_leftLabel;
    std::u16string m_rightLabel;
    HWND m_menuBar = nullptr;
    std::u16string m_text;
    std::u16string m_caption;
    UINT m_style = 0;
    HWND m_boxOwner = nullptr;
    HINSTANCE m_instance = nullptr;
    std::bitset<256> m_keysDown;
    HWND m_textView = nullptr;
    int m_rotation = 0;
};
