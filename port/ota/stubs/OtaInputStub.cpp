// Answers the installer until its input resolution is built: every input is unreadable.
#include "port/ota/OtaInput.h"

void OtaInputFile::Reset() { *this = OtaInputFile(); }
int OtaInputFile::LoadFromFile(const std::u16string&)
{
    Reset();
    return 0;
}
void OtaInputFile::SetLocation(const std::u16string& l)
{
    location = l;
    locationSet = true;
}
int OtaResolveInput(const std::u16string&, OtaResolvedInput& out)
{
    out = OtaResolvedInput();
    return 1315;
}
void OtaCleanupInputFiles(const OtaResolvedInput&) { }
std::string FindAttributeValue(const ByteArray&, const char*) { return {}; }
bool IsNetworkUrl(const std::u16string&) { return false; }
