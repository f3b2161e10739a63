// A connected socket as a byte source. Reads block; a closed peer or an error reads as 0 bytes
// (traced), which ReadFully reports as truncated data.
#pragma once

#include "platform/win/Winsock.h"
#include "utils/IIOInterfaces.h"

class SocketInputStream : public IInputStream {
public:
    explicit SocketInputStream(SOCKET socket)
        : m_socket(socket)
    {
    }

    // One recv; 0 when the peer closed or on an error (traced, not thrown).
    int Read(void* buffer, int n) override;
    int ReadByte() override;
    // Receives and drops up to n bytes (at most 4 KiB per call); an error throws IOException.
    int Skip(int n) override;
    // Bytes waiting (FIONREAD); an error throws IOException.
    int Available() override;

private:
    SOCKET m_socket;
};
