// Where an install's descriptor and archive come from: a file already on the device, or an
// address the installer downloads from. The installer deletes only files that are the manager's
// or the browser's temporary copies; a user's own descriptor or archive is never deleted.
#pragma once

#include "utils/ByteArray.h"

#include <string>

class OtaInputFile {
public:
    void Reset();
    // 1 once the whole file is read: local, its bytes, its path as the location. 0 leaves the
    // file reset.
    int LoadFromFile(const std::u16string& path);
    void SetLocation(const std::u16string& location);

    bool local = false;
    ByteArray bytes;
    bool locationSet = false;
    std::u16string location;
};

struct OtaResolvedInput {
    OtaInputFile descriptor;
    OtaInputFile archive;
    std::string installNotify; // "MIDlet-Install-Notify", UTF-8; empty when absent
    std::u16string baseUrl; // the base for relative addresses ("RelativeURL" or the browser's)
    bool descriptorTemporary
        = false; // a copy the manager or the browser made: deleted after the install
    bool archiveTemporary = false;
};

// 0 when both files are known, else the message to show: 1314 (the named descriptor, the archive
// or the archive's sibling descriptor cannot be read), 1315 (an input neither .jad nor .jar, or a
// bare archive whose manifest gives no descriptor), 1316 (the store's temporary descriptor has no
// device path), 1319 (a relative archive address with no base to resolve it against).
int OtaResolveInput(const std::u16string& input, OtaResolvedInput& out);

// Deletes the input's temporary copies, never another file.
void OtaCleanupInputFiles(const OtaResolvedInput& input);

// The value of the descriptor's attribute `name` ("name: value" at the start of a line, to its
// CR or LF); empty when absent.
std::string FindAttributeValue(const ByteArray& text, const char* name);
// http, https, wsp or ftp.
bool IsNetworkUrl(const std::u16string& address);
