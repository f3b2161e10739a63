// The handset's serial ports: CreateFileW of "COMn:" opens port n, which the device root's
// table "comports.conf" names (lines "COMn=PATH": a pseudo-terminal or a device file; a relative
// path is taken from the device root). The port is held by one handle at a time (no sharing).
// ReadFile and WriteFile on it wait as COMMTIMEOUTS say: all five fields 0 waits until the
// count is met, a total constant of 0xFFFFFFFF for ever; otherwise the total time-out is the
// multiplier times the count plus the constant, in milliseconds. PurgeComm's abort flags end a
// pending read or write of another thread at once. The DCB is kept as set, so a get returns
// what a set wrote, also for the fields a terminal cannot hold; speed, size, stop bits, parity
// (mark and space through CMSPAR), CTS flow and the RTS line go to the terminal.
#pragma once

#include "platform/win/Types.h"

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
    DWORD fFlags; // the hold and end-of-file bits: always 0 here
    DWORD cbInQue;
    DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

BOOL GetCommState(HANDLE file, LPDCB dcb);
BOOL SetCommState(HANDLE file, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
BOOL PurgeComm(HANDLE file, DWORD flags);
// Kept; no event is ever waited for here.
BOOL SetCommMask(HANDLE file, DWORD mask);
BOOL ClearCommError(HANDLE file, LPDWORD errors, LPCOMSTAT status);

namespace platform::win {

// For Files.cpp: whether the name is "COMn:", the open of one, and the port behind a handle
// (nullptr when the handle is not a port) with its reads and writes.
bool IsCommPortName(LPCWSTR name);
HANDLE OpenCommPort(LPCWSTR name);
bool IsCommPortHandle(HANDLE handle);
BOOL ReadCommPort(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD done);
BOOL WriteCommPort(HANDLE handle, LPCVOID buffer, DWORD size, LPDWORD done);

} // namespace platform::win
