package com.ostrel.cldc.io.j2me.comm;

import java.io.IOException;
import java.io.OutputStream;

/** Writes a serial port; each write returns once the port has written it. */
class CommOutputStream extends OutputStream {
    private final CommConnectionImpl connection;
    private final byte[] one = new byte[1];

    CommOutputStream(CommConnectionImpl connection) {
        this.connection = connection;
    }

    public void write(int b) throws IOException {
        synchronized (this) {
            one[0] = (byte) b;
            write(one, 0, 1);
        }
    }

    public synchronized void write(byte[] b, int off, int len) throws IOException {
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || off > b.length || len > b.length - off) {
            throw new IndexOutOfBoundsException();
        }
        while (len > 0) {
            synchronized (connection.stateLock) {
                connection.checkOpen();
                write(connection.h, b, off, len);
            }
            int n = connection.events.await(
                CommConnectionImpl.TYPE, connection.portHandle, CommConnectionImpl.WRITTEN)[3];
            unlockBuffer(b);
            if (n <= 0) {
                throw new IOException("serial write failed (" + n + ")");
            }
            off += n;
            len -= n;
        }
    }

    private static native void write(int h, byte[] buffer, int offset, int length)
        throws IOException;

    private static native void unlockBuffer(byte[] buffer);
}
