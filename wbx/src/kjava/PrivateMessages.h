// The private window messages of the host and the manager: one numbering for both programs
// (the manager's block from WM_USER + 100, the host's from WM_USER + 150), the stop flags, the
// end codes and the registry values that carry what does not fit into two message words.
// This table is the wire contract between Mivrel_VM and Mivrel_AMS.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

// Manager block; the host handles only AMS_COMMANDLINE.
constexpr UINT AMS_COMMANDLINE = 1124;
constexpr UINT AMS_LIST_BEGIN = 1125;
constexpr UINT AMS_LIST_RUN_MIDLET = 1126;
constexpr UINT AMS_LIST_EXIT = 1127;
constexpr UINT AMS_START_INSTALL = 1128;
constexpr UINT AMS_INST_COMPLETE = 1129;
constexpr UINT AMS_DL_COMPLETE = 1130;
constexpr UINT AMS_ANIMATION = 1131;
constexpr UINT AMS_LOAD_VM_RESULT = 1132;
constexpr UINT AMS_CMD_SHOW_RESUME_DIALOG = 1133;
constexpr UINT AMS_CMD_GET_RESOURCE_STRING = 1134;
constexpr UINT AMS_LOAD_VM = 1135;
constexpr UINT AMS_SHOW_JAVA_LOGO = 1136;
constexpr UINT AMS_SHOWWINDOW = 1137;
constexpr UINT AMS_GET_ACTIVE_STATE = 1138;
constexpr UINT AMS_CMD_START_MIDLET = 1139;
constexpr UINT AMS_CMD_GET_SPECIAL_MODE = 1140;

// Host block: commands and notifications up to 1200, then the host's internal messages.
constexpr UINT VM_NOTIFY_CREATE_VM_PROCESS = 1174; // wParam: the host's VM window
constexpr UINT VM_CMD_KILL_VM_PROCESS = 1175;
constexpr UINT VM_NOTIFY_KILL_VM_PROCESS = 1176;
constexpr UINT VM_CMD_START_MIDLET = 1177; // wParam: suite-list position | MIDlet index << 16
constexpr UINT VM_NOTIFY_START_MIDLET = 1178;
constexpr UINT VM_CMD_SUSPEND_MIDLET = 1179;
constexpr UINT VM_NOTIFY_SUSPEND_MIDLET = 1180;
constexpr UINT VM_CMD_RESUME_MIDLET = 1181;
constexpr UINT VM_NOTIFY_RESUME_MIDLET = 1182;
constexpr UINT VM_CMD_STOP_MIDLET = 1183; // wParam: stop flags to clear, lParam: to set
constexpr UINT VM_NOTIFY_STOP_MIDLET = 1184; // to the manager: end code, stop-report bits
constexpr UINT VM_NOTIFY_APPSTARTED = 1185;
constexpr UINT VM_NOTIFY_APPDESTORYED = 1186; // the name is spelt as both programs know it
constexpr UINT VM_NOTIFY_VMPAINTREADY = 1187;
constexpr UINT VM_NOTIFY_SETKEYCODETABLE = 1188;
constexpr UINT VM_CMD_GET_STATE = 1189;
constexpr UINT VM_CMD_GET_SPECIAL_MODE = 1190;
constexpr UINT VM_CMD_SET_SPECIAL_MODE = 1191;
constexpr UINT VM_CMD_GET_RUNNING_MIDLET_SUITE_NAME = 1192;
constexpr UINT VM_CMD_GET_RUNNING_MIDLET_SUITE_INFO = 1193;
constexpr UINT VM_CMD_SET_AMS_WINDOW = 1194; // wParam: the manager's window
constexpr UINT VM_COMMANDLINE = 1195;
constexpr UINT VM_SOFTKEYS = 1196;
constexpr UINT VM_SET_FULL_SCREEN_MODE = 1197;
constexpr UINT VM_SHOW_RESUME_DIALOG = 1198;
constexpr UINT VM_POST_RESUME_DIALOG = 1199;
// wParam: the host's own line as a handle of its command-line table, or 0 (read the registry).
constexpr UINT VM_COMMAND_LINE = 1200;
constexpr UINT MAIN_EVENT_GUI = 1201;
constexpr UINT MAIN_EVENT_TEXT_INPUT = 1202;
constexpr UINT VM_TckOtaUi_Begin = 1203;
constexpr UINT VM_TckOtaUi_End = 1204;
constexpr UINT VM_TckOtaUi_ShowText = 1205;
constexpr UINT WM_PHONEBOOK_END = 1206;
constexpr UINT WM_SET_MODAL_DIALOG = 1207;
constexpr UINT WM_CLOSE_MODAL_DIALOG = 1208;
constexpr UINT TONESEQ_MIDI_EVENT_POST = 1209;
constexpr UINT TONESEQ_TIMEOUT_EVENT = 1210;
constexpr UINT TONESEQ_MIDI_BLOCK_POST = 1211;
constexpr UINT WM_PLATFORM_REQUEST = 1212;
constexpr UINT WM_EXCEPTION_HANDLE = 1213;
constexpr UINT VM_GifMediaPlayer = 1214;
constexpr UINT VM_VuskAppWnd_WM_RmiCmd = 1215;

// Stop flags: VM_CMD_STOP_MIDLET's words and the lParam of VM_NOTIFY_STOP_MIDLET.
constexpr DWORD VM_STOP_CLOSE_AMS = 0x1; // passed through: the manager closes itself
constexpr DWORD VM_STOP_RUN_NEXT = 0x2; // the manager starts the next MIDlet of its list
constexpr DWORD VM_STOP_SHOW_LIST = 0x4; // the manager shows its list, hides the host
constexpr DWORD VM_STOP_REPORT = 0x8; // a requested stop is reported at all (not sent)
constexpr DWORD VM_STOP_QUIT_HOST = 0x10; // the host quits after the run (not sent)
constexpr DWORD VM_STOP_NOT_STARTED = 0x20; // the MIDlet ended before it had started

// The host's own stop requests (clear, set).
constexpr DWORD kStopByManagerClear = 12, kStopByManagerSet = 12;
constexpr DWORD kStopKillClear = 31, kStopKillSet = 16;
constexpr DWORD kStopCloseKeyClear = 17, kStopCloseKeySet = 17;

// End codes in the wParam of VM_NOTIFY_STOP_MIDLET.
constexpr int32_t VM_END_CODE_OK = 0;
constexpr int32_t VM_END_CODE_NO_SUITE = -4;

// Registry values under the settings key (HKEY_CURRENT_USER "Software\Mivrel").
constexpr const char16_t* kValueVmCommandLine = u"VM_COMMAND_LINE";
constexpr const char16_t* kValueRunningSuiteName = u"RunningMIDletSuiteName";
constexpr const char16_t* kValueRunningSuiteInfo = u"RunningMIDletSuiteInfo";
constexpr DWORD kRunningSuiteInfoSizeBytes = 240;

// One word that carries a suite-list position and a MIDlet index.
constexpr WPARAM PackMidletIds(uint16_t suiteListIndex, uint16_t midletIndex)
{
    return static_cast<WPARAM>(suiteListIndex) | (static_cast<WPARAM>(midletIndex) << 16);
}
constexpr uint16_t SuiteListIndexOf(WPARAM word) { return static_cast<uint16_t>(word & 0xFFFF); }
constexpr uint16_t MidletIndexOf(WPARAM word)
{
    return static_cast<uint16_t>((word >> 16) & 0xFFFF);
}
