// The rename dialog: gives an installed suite a display name of the user's choice, stored as
// "Alias" in the suite's per-application settings, where the suite list and the host read it.
// A name that a suite already shows is refused. Window thread only.
#pragma once

#include "port/ams/AmsDialog.h"
#include "qzc/src/SuiteRecord.h"

#include <string>

// The longest name in bytes of the ANSI code page.
constexpr int kAliasMaxBytes = 62;

// Equality without regard to case.
bool WStrEqualsNoCase(const std::u16string& a, const std::u16string& b);
// Whether a suite with a settings key shows `name` (its alias, else its own name); the suite
// the dialog is for counts too. No settings key at all means no name is in use.
bool IsAliasInUse(const std::u16string& name);

class cAppRenameDialog : public AmsDialog {
public:
    cAppRenameDialog(HWND opener, const SuiteRecord& suite);
    HWND Field() const;
    bool LimitLowered() const { return m_limitLowered; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void OnNameChanged();
    void OnOKCommand();
    void ShowFailure(UINT textId, const std::u16string& name);

    SuiteRecord m_suite;
    bool m_limitLowered = false;
};

// Runs the rename dialog of `suite` modally over `opener`; IDOK when the list is to be shown
// anew.
INT_PTR AmsOpenRenameDialog(HWND opener, const SuiteRecord& suite);
