package com.ostrel.cldc.io.j2me.securesocket;

import com.ostrel.cldc.io.j2me.SocketInputStream;
import com.ostrel.cldc.io.j2me.StreamSocket;

/** The input stream of a secure connection. */
public final class SecureSocketInputStream extends SocketInputStream {
    SecureSocketInputStream(StreamSocket socket) {
        super(socket);
    }

    static native int nativeRead(int h, byte[] buffer, int offset, int length);

    static native int nativeAvailable(int h);
}
