// The GSM 7-bit default alphabet with the program's nine extension characters, and the septet
// packing of SMS text: the SMS sender encodes with it, the daemon decodes received text with it.
// Septet 27, the escape to the extension table, stands for U+0000 on its own.
#pragma once

#include "utils/ByteArray.h"

#include <map>
#include <string>
#include <utility>

class Gsm7BitCodecImpl {
public:
    // No extension septet.
    static constexpr BYTE kNoExtension = 255;
    static constexpr BYTE kEscape = 27;

    // The process-wide codec, built on first use; later uses only read it.
    static Gsm7BitCodecImpl& Instance();

    // 1 and the pair {septet, extension or 255} when the character is in the alphabet, else 0
    // with the outputs untouched.
    int Lookup(char16_t c, BYTE& septet, BYTE& extension) const;
    bool IsCompatible(char16_t c) const;
    // 1 when every character is in the alphabet; length -1 reads up to the NUL.
    int IsCompatibleText(const char16_t* text, int length) const;
    // The character of a septet pair, or 0 when the pair maps to none.
    int LookupPair(BYTE septet, BYTE extension, char16_t& c) const;
    // Septets a character takes: 1, 2 for the extension characters, 0 when it cannot be encoded.
    int SeptetCount(char16_t c) const;

    // Appends the packed septets of the text to the target and returns their number (also in
    // septetCount). A character outside the alphabet is traced and skipped.
    int Encode(const IWString& text, IByteArray& target, int& septetCount) const;
    int Encode(const char16_t* text, int length, IByteArray& target, int& septetCount) const;

    // Unpacks septetCount septets from the bytes and appends their characters to text; returns
    // the number of characters appended. Unmapped pairs are traced and give nothing; when the
    // bytes end early, what was decoded is kept.
    int Decode(int septetCount, const BYTE* data, int length, std::u16string& text) const;

private:
    Gsm7BitCodecImpl();

    using SeptetPair = std::pair<BYTE, BYTE>;
    std::map<SeptetPair, char16_t> m_decode;
    std::map<char16_t, SeptetPair> m_encode;
};

// Gsm7BitCodecImpl::Encode with the shared codec.
int Gsm7BitEncode(const IWString& text, IByteArray& target, int& septetCount);
int Gsm7BitEncode(const char16_t* text, int length, IByteArray& target, int& septetCount);
