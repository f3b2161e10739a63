package com.ostrel.cldc.io.j2me.comm;

import java.io.IOException;
import java.io.InputStream;

/** Reads a serial port: at least one byte, waiting for it, and no more than is there. */
class CommInputStream extends InputStream {
    private final CommConnectionImpl connection;
    private final byte[] one = new byte[1];

    CommInputStream(CommConnectionImpl connection) {
        this.connection = connection;
    }

    public int read() throws IOException {
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public synchronized int read(byte[] b, int off, int len) throws IOException {
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || off > b.length || len > b.length - off) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        synchronized (connection.stateLock) {
            connection.checkOpen();
            int waiting = available(connection.h);
            read(connection.h, b, off, waiting > 0 ? Math.min(waiting, len) : 1);
        }
        int n = connection.events.await(
            CommConnectionImpl.TYPE, connection.portHandle, CommConnectionImpl.READ)[3];
        unlockBuffer(b);
        if (n < 0) {
            throw new IOException("serial read failed (" + n + ")");
        }
        return n == 0 ? -1 : n;
    }

    public int available() throws IOException {
        synchronized (connection.stateLock) {
            connection.checkOpen();
            return available(connection.h);
        }
    }

    private static native void read(int h, byte[] buffer, int offset, int length)
        throws IOException;

    private static native int available(int h) throws IOException;

    private static native void unlockBuffer(byte[] buffer);
}
