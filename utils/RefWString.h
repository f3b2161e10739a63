// The wide-string interface over a std::u16string that someone else owns (a message's text that
// a decoder appends to). Borrowed: the string must outlive the view.
#pragma once

#include "utils/ByteArray.h"

#include <string>

class RefWString final : public IWString, public IResizable {
public:
    explicit RefWString(std::u16string& text)
        : m_text(text)
    {
    }

    int GetSize() const override { return static_cast<int>(m_text.size()); }
    char16_t* ElementAddress(int index) override { return m_text.data() + index; }
    char16_t GetAt(int index) const override { return m_text[static_cast<std::size_t>(index)]; }
    void PushBack(char16_t c) override { m_text.push_back(c); }
    void Reserve(int n) override;
    // A negative size throws IOException "invalid arg"; new characters are U+0000.
    void Resize(int newSize) override;
    int Read(int index, char16_t* destination, int n) const override;

private:
    std::u16string& m_text;
};
