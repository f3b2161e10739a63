// The manager's main screen: the list of the installed suites over the main window and, for a
// suite of several MIDlets, the list of its MIDlets; the suite commands of its soft-key menus
// (run, delete, information, update page, browser, categories); and the category chooser the
// installer shows. Rows name suites by their position in the suite-list model, which the host
// builds in the same order. Window thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

#include <cstdint>
#include <string>

// Views.
constexpr int kAmsListSuites = 0;
constexpr int kAmsListMidlets = 1;
// Menu bars: the suite view, the MIDlet view, the category chooser.
constexpr UINT kAmsSuiteMenuBar = 201;
constexpr UINT kAmsMidletMenuBar = 202;
constexpr UINT kAmsChooserMenuBar = 209;
constexpr WORD kAmsChooserDialog = 308;
constexpr int kAmsChooserCombo = 457;
constexpr int kAmsChooserName = 458;

// Commands.
constexpr UINT ID_AMS_DOWNLOAD = 101;
constexpr UINT ID_AMS_MENU = 102;
constexpr UINT ID_APP_DEL = 103;
constexpr UINT ID_APP_PERM = 106;
constexpr UINT ID_APP_INFO = 107;
constexpr UINT ID_PROP_JAVAINFO = 108;
constexpr UINT ID_PROP_JAVASETTINGS = 109;
constexpr UINT ID_EXIT = 110;
constexpr UINT ID_APP_DEL_ALL = 114;
constexpr UINT ID_APP_MIDLET_INFO_URL = 115;
constexpr UINT ID_BACK = 116;
constexpr UINT ID_PROP_LOCALBROWSE = 117;
constexpr UINT ID_APP_RENAME_MIDLET = 123;
constexpr UINT ID_PROP_JAVANETWORKSETTINGS = 40002;
constexpr UINT kAmsViewCategoryFirst = 127;
constexpr UINT kAmsMoveCategoryFirst = 142;

// 1. In category mode the next activation of the suite view shows every category again.
int AmsList_Begin(HWND parent, bool keepHidden);
void AmsList_Create(bool keepHidden);
void AmsList_Fill(bool keepHidden);
void AmsList_Focus();
void AmsList_Resize();
void AmsList_Destroy();
bool AmsList_IsInitialised();
// For a start request that names a suite: the MIDlet to run, 0xFFFF when none (the MIDlet view
// opened, or the MIDlet does not exist).
int AmsList_SelectSuite(int suite, int midlet);
// The screen's first look at the main window's messages.
LRESULT AmsList_ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
void AmsList_ShowView(int view, bool refill, bool keepFocus);
// -2: the stored view category.
void AmsList_UpdateSuiteList_inner(int32_t viewCategory);
void AmsList_FillMidletList();

// The chooser after an installation: the category picked (the current one when closed from
// outside).
int32_t Ams_ChooseCategoryDialog(HWND parent, int32_t currentCategory, const char16_t* suiteName);

// What the screen shows, for the program's own checks and tests.
HWND AmsList_GetList(int view);
int AmsList_GetView();
int AmsList_GetCurrentSuite();
// The "Install" (0) and "Menu" (1) pop-ups of the suite view, null in the MIDlet view.
HMENU AmsList_GetPopup(int index);
// The model position of a row of the suite view, -1 for none.
int AmsList_SuiteOfRow(int row);

// Only "http://" and "https://" addresses (any case) are opened for a suite's update page.
bool Ams_IsWebAddress(const std::u16string& address);
// The browser's file name from the "http" open command: lower case, the leading quote dropped,
// cut after the first ".exe", the part after the last backslash; empty without ".exe".
std::u16string Ams_BrowserFileName(const std::u16string& command);

// The delete report: the report of status `status` queued for `address` (the installer's report
// queue registers itself here; without it the report is traced and dropped).
using AmsDeleteNotifier = void (*)(const std::string& address, int status);
void Ams_SetDeleteNotifier(AmsDeleteNotifier notifier);
