// The handset's radio interface layer as the system uses it: open a link (RIL_Initialize), send
// an SMS (RIL_SendMsg), close (RIL_Deinitialize). Results and new messages come back through the
// callbacks, on one callback thread per link and in the order the network sent them. The link is
// a loopback TCP connection to mivrel-cellnet, the simulated network named by the device root's
// "cellnet.conf" (see CellConfig.h); the network builds real SMS PDUs and can be scripted to
// refuse, fail, delay or stay silent. Any thread; a callback must not close its own link.
#pragma once

#include "platform/win/Types.h"

struct HRIL__;
using HRIL = HRIL__*;

constexpr HRESULT RIL_E_OPNOTALLOWED = static_cast<HRESULT>(0x81000704);
constexpr HRESULT RIL_E_NETWKTEMPFAILURE = static_cast<HRESULT>(0x81000448);
constexpr HRESULT RIL_E_INVALIDADDRESS = static_cast<HRESULT>(0x8100044C);
constexpr HRESULT RIL_E_RADIOUNAVAILABLE = static_cast<HRESULT>(0x81000701);

constexpr DWORD RIL_RESULT_OK = 1;
constexpr DWORD RIL_RESULT_ERROR = 3;

constexpr DWORD RIL_NCLASS_MESSAGE = 0x00020000;
constexpr DWORD RIL_NOTIFY_MESSAGE = 0x00020001;

constexpr DWORD RIL_MSGTYPE_OUT_SUBMIT = 0x00020001;
constexpr DWORD RIL_MSGTYPE_IN_DELIVER = 0x00010001;

constexpr DWORD RIL_ADDRTYPE_UNKNOWN = 0;
constexpr DWORD RIL_ADDRTYPE_INTERNATIONAL = 1;
constexpr DWORD RIL_ADDRTYPE_NATIONAL = 2;
constexpr DWORD RIL_NUMPLAN_TELEPHONE = 1;

constexpr DWORD RIL_DCSALPHABET_DEFAULT = 1;
constexpr DWORD RIL_DCSALPHABET_8BIT = 2;
constexpr DWORD RIL_DCSALPHABET_UCS2 = 3;

// A message with a user-data header (dwFlags).
constexpr DWORD RIL_MSGFLAG_HEADER = 4;

constexpr int kRilAddressChars = 256;
constexpr int kRilHeaderBytes = 256;
constexpr int kRilSubmitBodyBytes = 512;
constexpr int kRilDeliverBodyBytes = 256;

struct RILADDRESS {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwType;
    DWORD dwNumPlan;
    WCHAR wszAddress[kRilAddressChars];
};
static_assert(sizeof(RILADDRESS) == 528);

struct RILMSGDCS {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwType;
    DWORD dwFlags;
    DWORD dwMsgClass;
    DWORD dwAlphabet;
    DWORD dwIndication;
    DWORD dwLanguage;
};
static_assert(sizeof(RILMSGDCS) == 32);

struct RILMESSAGE {
    DWORD cbSize;
    DWORD dwParams;
    RILADDRESS raSvcCtrAddress;
    DWORD dwType; // RIL_MSGTYPE_*: which member of the union holds the message
    DWORD dwFlags;
    union {
        struct {
            RILADDRESS raDestAddress;
            DWORD dwProtocolID;
            RILMSGDCS rmdDataCoding;
            DWORD dwVPFormat;
            SYSTEMTIME stVP;
            DWORD cbHdrLength; // the header's information elements, without their length byte
            DWORD cchMsgLength; // septets, bytes or UCS-2 characters
            BYTE rgbHdr[kRilHeaderBytes];
            BYTE rgbMsg[kRilSubmitBodyBytes]; // 7-bit text: septets packed from bit 0
        } msgOutSubmit;
        struct {
            RILADDRESS raOrigAddress;
            DWORD dwProtocolID;
            RILMSGDCS rmdDataCoding;
            SYSTEMTIME stSCReceiveTime; // UTC
            DWORD cbHdrLength;
            DWORD cchMsgLength;
            BYTE rgbHdr[kRilHeaderBytes];
            BYTE rgbMsg[kRilDeliverBodyBytes];
        } msgInDeliver;
        BYTE rgbUnionSize[2212];
    };
};
static_assert(sizeof(RILMESSAGE) == 2756);

// dwParam is the value given to RIL_Initialize. For RIL_RESULT_ERROR lpData points to the HRESULT.
using RILRESULTCALLBACK
    = void (*)(DWORD dwCode, HRESULT hrCmdID, const void* lpData, DWORD cbData, DWORD_PTR dwParam);
// RIL_NOTIFY_MESSAGE: lpData is the RILMESSAGE of an arrived SMS (dwType RIL_MSGTYPE_IN_DELIVER).
using RILNOTIFYCALLBACK
    = void (*)(DWORD dwCode, const void* lpData, DWORD cbData, DWORD_PTR dwParam);

// dwIndex 1..15, one link per index and handset at a time. S_OK and the link; E_INVALIDARG;
// RIL_E_OPNOTALLOWED when the index is taken or the network refuses; RIL_E_RADIOUNAVAILABLE
// when the handset is attached to no network.
HRESULT RIL_Initialize(DWORD dwIndex, RILRESULTCALLBACK pfnResult, RILNOTIFYCALLBACK pfnNotify,
    DWORD dwNotificationClasses, DWORD_PTR dwParam, HRIL* lphRil);
// Waits for a callback that is running, then no more come.
HRESULT RIL_Deinitialize(HRIL hRil);
// A positive command id, which the result callback names; negative: the command was not sent
// (E_INVALIDARG, E_HANDLE, RIL_E_RADIOUNAVAILABLE when the network has gone).
HRESULT RIL_SendMsg(HRIL hRil, const RILMESSAGE* lpMessage, DWORD dwOptions);
