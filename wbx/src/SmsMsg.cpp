// The received-SMS record; see SmsMsg.h.
#include "wbx/src/SmsMsg.h"

#include "utils/TextConv.h"

GenericMsg::~GenericMsg() = default;

void SmsMsg::SetPayload(const ByteArray& bytes)
{
    if (m_binary) {
        m_payload.Assign(bytes);
        return;
    }
    m_text.clear();
    if (bytes.GetSize() > 0)
        m_text = Utf8ToWString(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}
