// The manager's lists: list views whose taps and action key become "run" commands (IDOK) for the
// parent window, with the standard suite and MIDlet images in their image lists and, for the
// suite list, a context menu of the suite commands. Window thread only.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/user/UserTypes.h"

#include <cstdint>

// Icon resources of the standard images: 0 a suite, 1 a MIDlet.
constexpr int kAmsSuiteIconResource = 5;
constexpr int kAmsMidletIconResource = 6;
constexpr int kAmsStandardImages = 2;
// The first command id of the context menu's category entries.
constexpr UINT kAmsChangeCategoryFirst = 142;
constexpr int kAmsMaxCategories = 15;

class SuiteListCtrl {
public:
    // kind 0 the suite list, 1 a MIDlet list.
    explicit SuiteListCtrl(int kind);
    virtual ~SuiteListCtrl();
    SuiteListCtrl(const SuiteListCtrl&) = delete;
    SuiteListCtrl& operator=(const SuiteListCtrl&) = delete;

    // Takes the messages of an existing list view first; false when it cannot.
    bool SubclassWindow(HWND list);
    HWND GetHwnd() const { return m_hwnd; }
    int GetKind() const { return m_kind; }

    // An image list of "AmsListIconSize" (16 when 0) with the two standard images, used as the
    // list's small and normal image list.
    bool CreateImageList();
    // Removes every image above the two standard ones.
    void ResetImages();
    int AddImage(HBITMAP bitmap);
    HIMAGELIST GetImageList() const { return m_imageList; }
    int GetLastSelected() const { return m_lastSelected; }

    // True when the message was handled here; the list view does not see it then.
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void PostToParent(WPARAM command);
    int SelectedRow() const;
    void SelectRow(int row);
    int HitTest(int x, int y) const;
    // `list` destroyed and made again with the two standard images, then given to the list view
    // as its small and normal image list.
    bool MakeImageList(HIMAGELIST& list);
    // Every image above the two standard ones removed.
    static void TrimImages(HIMAGELIST list);

    HWND m_hwnd = nullptr;
    WNDPROC m_defaultProc = nullptr;
    int m_lastSelected = 0;
    HIMAGELIST m_imageList = nullptr;

private:
    void OnKeyDown(WPARAM key);
    void OnTap(int x, int y);
    void OnContextMenu(int x, int y);

    int m_kind;
};

// The result list of the local install search: Enter on release and a tap run the row.
class MidletListCtrl : public SuiteListCtrl {
public:
    MidletListCtrl();
    ~MidletListCtrl() override;
    bool CreateImageList();
    void ResetImages();
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    HIMAGELIST m_midletImageList = nullptr;
};

// The icon size of the lists: "AmsListIconSize", 16 when it is 0.
int Ams_ListIconSize();
