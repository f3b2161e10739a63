// The host's answers to the services layer's named text values: the Java system properties
// (QmPropertyGetString) and the options of the VM and of the user-interface natives
// (QmOptionGetString). VM run thread. A result lives in a process-wide string that the next call
// overwrites, so the caller copies it at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The value of the property whose name equals key exactly, or null (outLength 0) when there is
// none or it is empty.
const char16_t* QmPropertyGetString(const char16_t* key, int32_t keyLength, int32_t* outLength);

// The option whose name begins with key (see the rules in QmProperty.cpp), or null (outLength 0)
// when none has a value; null also for a null key or out pointer.
const char16_t* QmOptionGetString(const char16_t* key, int32_t keyLength, int32_t* outLength);

// The property table's getters, each called with the row's two texts (null when unused).
// The setting of that name; when it is empty, the default, which is also written into it.
std::u16string GetMicroeditionPlatform(const char16_t* settingName, const char16_t* defaultText);
// The locale of the UI language ("en-US"), or "" for a language without one.
std::u16string GetMicroeditionLocale(const char16_t*, const char16_t*);
// The first local address in dotted form, or "".
std::u16string GetMicroeditionHostname(const char16_t*, const char16_t*);
// Clears the list, then adds the addresses of the device's own name in dotted form, in the
// resolver's order; the list stays empty (traced) when the name cannot be had or resolved.
void GetHostIpList(std::vector<std::string>& addresses);
// "1" or "0" from the setting "jtwi.security", or "" when it does not exist.
std::u16string GetJtwiSecurity(const char16_t*, const char16_t*);
// "COM1,COM2,...,COM9".
std::u16string GetCommPorts(const char16_t*, const char16_t*);
// The SMS service centre's address, or "" (traced) when the radio cannot give it.
std::u16string GetSmsCenterPhoneNumber(const char16_t*, const char16_t*);

// The handset's time zone as "GMT+hh:mm" or "GMT-hh:mm" (its standard offset from UTC).
std::u16string TimeZoneText();
