// The handset's WAP library as the daemon's test relay uses it: open the datagram layer (WDP) on
// a local port, send one unit-data primitive, close. The stand-in keeps a table of local ports
// (open ones and ones a test marks busy, which fail to open as a port taken by another program
// would) and records every unit sent into a sink that tests read; a test can make any call fail.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <vector>

using WAP_HANDLE = std::uint32_t;

enum WAP_LAYER {
    WAP_LAYER_WDP = 1,
};

enum WAP_PRIMITIVE_ID {
    WAP_PRIMITIVE_ID_T_DUNITDATA = 1,
};

enum WAP_PRIMITIVE_TYPE {
    WAP_PRIMITIVE_TYPE_REQUEST = 1,
};

enum WAP_ADDRESS_TYPE {
    WAP_ADDRESS_TYPE_UDP = 1,
    WAP_ADDRESS_TYPE_GSM_SMS = 2,
};

// Valid-field bits of a unit.
constexpr DWORD WDP_FIELD_SOURCEADDRESS = 0x01;
constexpr DWORD WDP_FIELD_SOURCEPORT = 0x02;
constexpr DWORD WDP_FIELD_DESTINATIONADDRESS = 0x04;
constexpr DWORD WDP_FIELD_DESTINATIONPORT = 0x08;
constexpr DWORD WDP_FIELD_USERDATA = 0x10;

constexpr int WAP_MAX_ADDRESS_UNITS = 64;
constexpr DWORD WAP_MAX_USER_DATA_BYTES = 65535;

// The primitive every WapSend takes; the unit data below begins with it.
struct WAP_PRIMITIVE_BASE {
    WAP_PRIMITIVE_ID wpiPrimitiveID;
    WAP_PRIMITIVE_TYPE wptPrimitiveType;
};

struct WAP_ADDRESS {
    WAP_ADDRESS_TYPE watAddressType;
    WCHAR ptsAddress[WAP_MAX_ADDRESS_UNITS];
};

// One datagram: zero-filled, then filled field by field. On the handset this record is 292 bytes
// with a 32-bit data address; here the address is a pointer, so only the fields count.
struct WDP_UNITDATA {
    WAP_PRIMITIVE_BASE base;
    DWORD dwValidFields;
    WAP_ADDRESS waSourceAddress;
    DWORD dwSourcePort;
    WAP_ADDRESS waDestinationAddress;
    DWORD dwDestinationPort;
    const BYTE* pbUserData;
    DWORD dwUserDataSize;
};

// S_OK with a handle; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when the port is open or busy,
// E_INVALIDARG for another layer, a port above 65535 or a null handle pointer.
HRESULT WapOpen(WAP_LAYER layer, DWORD localPort, WAP_HANDLE* handle, HANDLE* messageEvent);
// Records the unit; E_INVALIDARG for an unknown handle, another primitive, or user data that is
// null or longer than WAP_MAX_USER_DATA_BYTES.
HRESULT WapSend(WAP_HANDLE handle, const WAP_PRIMITIVE_BASE* primitive);
HRESULT WapClose(WAP_HANDLE handle);

namespace platform::radio {

struct SentWapUnit {
    DWORD localPort = 0; // the port the handle was opened on
    DWORD validFields = 0;
    WAP_ADDRESS_TYPE sourceAddressType {};
    std::u16string sourceAddress;
    DWORD sourcePort = 0;
    WAP_ADDRESS_TYPE destinationAddressType {};
    std::u16string destinationAddress; // up to the field's NUL
    bool destinationTerminated = false; // a NUL within the address field
    DWORD destinationPort = 0;
    std::vector<BYTE> userData;
};

enum class WapCall { Open, Send, Close };

std::vector<SentWapUnit> SentWapUnits();
void ClearSentWapUnits();
// Ports first..last (inclusive) fail to open while busy.
void SetWapPortsBusy(DWORD first, DWORD last, bool busy);
// The nth call (1-based, counted from now) of that kind answers `result` and does nothing else.
void FailWapCall(WapCall call, int nth, HRESULT result);
int OpenWapHandles();

} // namespace platform::radio
