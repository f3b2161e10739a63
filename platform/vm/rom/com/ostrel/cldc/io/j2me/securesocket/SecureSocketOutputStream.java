package com.ostrel.cldc.io.j2me.securesocket;

import com.ostrel.cldc.io.j2me.SocketOutputStream;
import com.ostrel.cldc.io.j2me.StreamSocket;

/** The output stream of a secure connection. */
public final class SecureSocketOutputStream extends SocketOutputStream {
    SecureSocketOutputStream(StreamSocket socket) {
        super(socket);
    }

    static native int nativeWrite(int h, byte[] buffer, int offset, int length);
}
