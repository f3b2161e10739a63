// The media layer's byte arrays; see MmapiByteArray.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "utils/Exceptions.h"

#include <boost/numeric/conversion/cast.hpp>

#include <cstring>

// Sizes arrive as 64 bits so that sums too large for an int can still be judged: 2147483648 fails
// the conversion and -1 is refused as negative. Both end in IOException with E_INVALIDARG.
int MmapiCheckedSize(std::int64_t size, const char* where)
{
    const char* problem = nullptr;
    int checked = 0;
    try {
        checked = boost::numeric_cast<std::int32_t>(size);
        if (checked < 0)
            problem = "newSize cannot be negative, ";
    } catch (const boost::numeric::bad_numeric_cast&) {
        problem = "numeric conversion failed, ";
    }
    if (problem) {
        MmapiLogRecord record(kMmapiLogError, where, __LINE__, __FILE__);
        record << problem << "newSize"
               << "=" << size;
        throw IOException(record.GetMessage(), E_INVALIDARG);
    }
    return checked;
}

void MmapiIByteArray::Append(const void* source, int count)
{
    if (count <= 0)
        return;
    const int at = GetSize();
    // The sum is made in 64 bits so that an overflow reaches the size check. The source must not
    // lie inside this array, since resizing may move the storage; GetData is called only
    // afterwards for the same reason.
    Resize(static_cast<std::int64_t>(at) + count);
    std::memcpy(GetData() + at, source, static_cast<std::size_t>(count));
}

MmapiByteArray::MmapiByteArray(const void* source, int count) { Append(source, count); }

int MmapiByteArray::GetSize() const
{
    return MmapiCheckedSize(static_cast<std::int64_t>(m_bytes.size()), "MmapiByteArray::GetSize");
}

void MmapiByteArray::Resize(std::int64_t newSize)
{
    m_bytes.resize(static_cast<std::size_t>(MmapiCheckedSize(newSize, "MmapiByteArray::Resize")));
}

// The caller's buffer is used in place and must outlive this object; size must not exceed
// capacity, which is not checked.
MmapiRefStaticByteArray::MmapiRefStaticByteArray(std::uint8_t* buffer, int capacity, int size)
    : m_buffer(buffer)
    , m_capacity(capacity)
    , m_size(size)
{
}

void MmapiRefStaticByteArray::Resize(std::int64_t newSize)
{
    const int size = MmapiCheckedSize(newSize, "MmapiRefStaticByteArray::Resize");
    if (size > m_capacity) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiRefStaticByteArray::Resize", __LINE__, __FILE__);
        record << "newSize"
               << "=" << size << ", "
               << "capacity"
               << "=" << m_capacity << " exceeded";
        throw IOException(record.GetMessage(), E_INVALIDARG);
    }
    // Growth is zeroed as in MmapiByteArray: going from 10 to 4 and then to 8 clears bytes 4 to 7.
    if (size > m_size)
        std::memset(m_buffer + m_size, 0, static_cast<std::size_t>(size - m_size));
    m_size = size;
}
