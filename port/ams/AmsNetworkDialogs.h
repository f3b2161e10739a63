// The network destination dialogs: the destination network of all suites (the setting
// "ConnMgr_DestNet") and of one suite (the GUID in its stored descriptor header, zero for the
// default). Both show the connection manager's destinations in a spin box. Window thread only.
#pragma once

#include "platform/device/ConnMgr.h"
#include "port/ams/AmsDialog.h"
#include "qzc/src/SuiteRecord.h"

#include <optional>
#include <string>
#include <vector>

struct ConnMgrDestination {
    std::u16string name; // one of KnownDestinationNames, or empty / the GUID's text
    std::u16string description;
    GUID guid {};
};

// The name of a standard destination GUID, empty for another.
std::u16string KnownDestinationName(const GUID& guid);
// "{8-4-4-4-12}" in upper case, and its reading (either case, braces required).
std::u16string GuidRegistryText(const GUID& guid);
std::optional<GUID> GuidFromRegistryText(const std::u16string& text);

// The enumeration the dialogs ask; the connection manager's unless a test sets its own (null
// restores it).
using AmsDestinationEnum = HRESULT (*)(int index, CONNMGR_DESTINATION_INFO* info);
void Ams_SetDestinationEnum(AmsDestinationEnum enumerate);

class AmsDestinationDialog : public AmsDialog {
public:
    const std::vector<ConnMgrDestination>& Destinations() const { return m_destinations; }
    HWND List() const;
    HWND UpDown() const { return m_upDown; }

protected:
    AmsDestinationDialog(
        WORD templateId, HWND opener, int labelId, int listId, UINT reopenCommand, int& rotation);
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    virtual bool ReadOnly() const { return false; }
    virtual void FillList(int listHeight) = 0;
    virtual void OnOK() = 0;
    // Fills the destination list; `untilEmpty`: stop at an empty description rather than at
    // a failed call, and give an unknown GUID an empty name rather than its text.
    void LoadDestinations(bool untilEmpty);
    void SizeUpDown(int listHeight);
    void Finish(INT_PTR result);
    std::u16string SelectedText() const;

    HWND m_opener;
    int m_spinWidth;
    std::vector<ConnMgrDestination> m_destinations;
    HWND m_upDown = nullptr;

private:
    void Layout();

    int m_labelId;
    int m_listId;
    UINT m_reopenCommand;
    int& m_rotation;
    bool m_notified = false;
    CCloseChildDialog m_child;
};

class cJavaSettingsDialog : public AmsDestinationDialog {
public:
    explicit cJavaSettingsDialog(HWND opener);

protected:
    void FillList(int listHeight) override;
    void OnOK() override;
};

class cJavaNetworkSettingsDialog : public AmsDestinationDialog {
public:
    explicit cJavaNetworkSettingsDialog(HWND opener);
    void SetSuite(const SuiteRecord& suite) { m_suite = suite; }

protected:
    bool ReadOnly() const override { return m_suite.romSuite == 1; }
    void FillList(int listHeight) override;
    void OnOK() override;

private:
    SuiteRecord m_suite {};
};

// Run the dialogs modally over `opener`.
INT_PTR AmsOpenJavaSettingsDialog(HWND opener);
INT_PTR AmsOpenNetworkSettingsDialog(HWND opener, const SuiteRecord& suite);
