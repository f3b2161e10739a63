// The exceptions every media error travels in: MmapiCppException carries its text as UTF-8,
// HResultException an HRESULT, Win32Exception a Win32 error. Thrown by value, caught by
// reference; the handler-table entries and thread procedures are their edges.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <exception>
#include <string>

class MmapiCppException : public std::exception {
public:
    explicit MmapiCppException(std::string utf8Message);
    explicit MmapiCppException(const std::u16string& message);
    ~MmapiCppException() override;

    const char* what() const noexcept override { return m_message.c_str(); }
    virtual std::u16string GetWideMessage() const;
    virtual const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};

class HResultException : public MmapiCppException {
public:
    // A positive code is a Win32 error, kept as 0x80070000 | (code & 0xFFFF); zero and negative
    // codes are HRESULTs already.
    HResultException(const std::u16string& message, std::int32_t code);
    HResultException(std::string utf8Message, std::int32_t code);

    HRESULT GetCode() const { return m_code; }

private:
    HRESULT m_code;
};

class Win32Exception : public MmapiCppException {
public:
    Win32Exception(const std::u16string& message, DWORD error);

    DWORD GetError() const { return m_error; }

private:
    DWORD m_error;
};

// The HRESULT a media error code stands for (see HResultException).
constexpr HRESULT MmapiHresultFromCode(std::int32_t code)
{
    return code > 0
        ? static_cast<HRESULT>(0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu))
        : code;
}
