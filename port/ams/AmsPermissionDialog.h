// The permission settings of one installed suite: a row for each of its permission groups that
// offers a choice, the group's name above a spin box of the modes the group allows. OK stores
// the rows whose choice moved; Cancel stores nothing. Window thread only.
#pragma once

#include "port/ams/AmsDialog.h"
#include "qzc/src/SuiteRecord.h"

#include <cstdint>
#include <string>
#include <vector>

struct PermissionRow {
    HWND label = nullptr;
    HWND list = nullptr;
    HWND upDown = nullptr;
    int kept = -1; // the list position selected when the dialog was filled
    int32_t group = 0;
};

struct PermissionChoice {
    int32_t mode;
    std::u16string text;
};

// The wide text of a group's name: the language module's string id + 2000, else the store's.
std::u16string GetQzmsPcsResStr(int32_t resourceId);

class cAppPermConfigDlg : public AmsDialog {
public:
    cAppPermConfigDlg(HWND opener, const SuiteRecord& suite);
    const std::vector<PermissionRow>& Rows() const { return m_rows; }
    const CVScrollableDialogImpl& Scroll() const { return m_scroll; }

    // The choices of a mode mask, in the order of the choice table.
    static std::vector<PermissionChoice> FillChoices(int32_t modes);

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void BuildRows();
    void CreateRows(size_t n);
    void CreateSpinBox(PermissionRow& row, const RECT& r);
    void OnOK();
    void OnSize(int width);

    HWND m_opener;
    SuiteRecord m_suite;
    int m_spinWidth;
    std::vector<PermissionRow> m_rows;
    CVScrollableDialogImpl m_scroll;
    CCloseChildDialog m_child;
};

// Runs the permission settings of `suite` modally over `opener`.
INT_PTR AmsOpenPermissionDialog(HWND opener, const SuiteRecord& suite);
