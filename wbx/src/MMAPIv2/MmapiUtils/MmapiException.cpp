// The media exception family; see MmapiException.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

// Stores the text of media errors as UTF-8, converting wide messages on the way in and back again
// on each GetWideMessage call, with an HRESULT or a Win32 number beside it in the derived types.
MmapiCppException::MmapiCppException(std::string utf8Message)
    : m_message(std::move(utf8Message))
{
}

MmapiCppException::MmapiCppException(const std::u16string& message)
    : m_message(MmapiWideToUtf8(message))
{
}

MmapiCppException::~MmapiCppException() = default;

std::u16string MmapiCppException::GetWideMessage() const { return MmapiUtf8ToWide(m_message); }

// The code is normalised here: 5 is kept as 0x80070005, while a negative code stays unchanged.
HResultException::HResultException(const std::u16string& message, std::int32_t code)
    : MmapiCppException(message)
    , m_code(MmapiHresultFromCode(code))
{
}

HResultException::HResultException(std::string utf8Message, std::int32_t code)
    : MmapiCppException(std::move(utf8Message))
    , m_code(MmapiHresultFromCode(code))
{
}

Win32Exception::Win32Exception(const std::u16string& message, DWORD error)
    : MmapiCppException(message)
    , m_error(error)
{
}
