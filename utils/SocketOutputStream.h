// A connected socket as a byte sink: one send per Write, which may take fewer bytes than given
// (WriteFully and the data streams insist on all of them).
#pragma once

#include "platform/win/Winsock.h"
#include "utils/IIOInterfaces.h"

class SocketOutputStream : public IOutputStream {
public:
    explicit SocketOutputStream(SOCKET socket)
        : m_socket(socket)
    {
    }

    // A null buffer or n <= 0 returns 0; a send of 0 bytes or an error throws IOException.
    int Write(const void* buffer, int n) override;

private:
    SOCKET m_socket;
};
