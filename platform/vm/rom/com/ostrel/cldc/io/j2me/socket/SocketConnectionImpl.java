package com.ostrel.cldc.io.j2me.socket;

import com.ostrel.cldc.io.j2me.SocketAddress;
import com.ostrel.cldc.io.j2me.StreamSocket;
import java.io.IOException;
import javax.microedition.io.ConnectionNotFoundException;

/** A TCP client socket over the TCP port. */
public final class SocketConnectionImpl extends StreamSocket {
    private SocketConnectionImpl(int mode, String name) {
        super(1, mode, name);
    }

    static SocketConnectionImpl open(SocketAddress address, int mode) throws IOException {
        String name = address.host + ":" + address.port;
        int record = nativeOpen(address.host.getBytes(), address.port);
        if (record == -1) {
            throw new ConnectionNotFoundException("cannot open a socket to " + name);
        }
        SocketConnectionImpl c = new SocketConnectionImpl(mode, name);
        c.connect(record);
        return c;
    }

    protected int portHandle(int h) {
        return nativeGetHandle(h);
    }

    protected int portConnect(int h) {
        return nativeConnect(h);
    }

    protected int portSend(int h, byte[] b, int off, int len) {
        return nativeSend(h, b, off, len);
    }

    protected int portReceive(int h, byte[] b, int off, int len) {
        return nativeReceive(h, b, off, len);
    }

    protected int portAvailable(int h) {
        return nativeAvailable(h);
    }

    protected int portClose(int h) {
        return nativeClose(h);
    }

    protected int portSetOption(int h, int option, int value) {
        return nativeSetOption(h, option, value);
    }

    protected int portGetOption(int h, int option) {
        return nativeGetOption(h, option);
    }

    protected int portAddress(int h, byte[] buffer, boolean local) {
        return local ? nativeGetLocalAddress(h, buffer) : nativeGetAddress(h, buffer);
    }

    protected int portNumber(int h, boolean local) {
        return local ? nativeGetLocalPort(h) : nativeGetPort(h);
    }

    protected void pin(byte[] buffer) {
        lockBuffer(buffer);
    }

    protected void unpin(byte[] buffer) {
        unlockBuffer(buffer);
    }

    static native int nativeGetMaxCount();

    private static native int nativeGetHandle(int h);

    static native int nativeWrapHandle(int portHandle);

    private static native int nativeOpen(byte[] host, int port);

    private static native int nativeConnect(int h);

    private static native int nativeClose(int h);

    static native int nativeCloseHandle(int portHandle);

    private static native int nativeAvailable(int h);

    private static native int nativeReceive(int h, byte[] buffer, int offset, int length);

    private static native int nativeSend(int h, byte[] buffer, int offset, int length);

    static native int nativeShutdown(int h, int how);

    private static native int nativeSetOption(int h, int option, int value);

    private static native int nativeGetOption(int h, int option);

    private static native int nativeGetLocalAddress(int h, byte[] buffer);

    private static native int nativeGetLocalPort(int h);

    private static native int nativeGetAddress(int h, byte[] buffer);

    private static native int nativeGetPort(int h);

    private static native void lockBuffer(byte[] buffer);

    private static native void unlockBuffer(byte[] buffer);
}
