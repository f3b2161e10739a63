// The borrowed wide string; see RefWString.h.
#include "utils/RefWString.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"

#include <algorithm>

void RefWString::Reserve(int n)
{
    if (n > 0)
        m_text.reserve(static_cast<std::size_t>(n));
}

void RefWString::Resize(int newSize)
{
    if (newSize < 0)
        ThrowIOException("RefWString::Resize", u"invalid arg", E_INVALIDARG);
    m_text.resize(static_cast<std::size_t>(newSize));
}

int RefWString::Read(int index, char16_t* destination, int n) const
{
    // Clips the request to the string's end: with 10 characters, index 8 and n 5 this gives
    // min(10, 13) - 8 = 2. At or past the end the count is zero or negative and nothing is copied.
    const int count = std::min(GetSize(), index + n) - index;
    if (index < 0 || count <= 0)
        return 0;
    std::copy_n(m_text.data() + index, count, destination);
    return count;
}
