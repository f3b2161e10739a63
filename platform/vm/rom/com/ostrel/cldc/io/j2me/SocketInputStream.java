package com.ostrel.cldc.io.j2me;

import java.io.IOException;
import java.io.InputStream;

/** The input stream of a socket connection. */
public class SocketInputStream extends InputStream {
    private final StreamSocket socket;
    private boolean closed;

    protected SocketInputStream(StreamSocket socket) {
        this.socket = socket;
    }

    public int read() throws IOException {
        byte[] one = new byte[1];
        return read(one, 0, 1) == -1 ? -1 : one[0] & 0xFF;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (closed) {
            throw new IOException("stream closed");
        }
        return socket.readBytes(b, off, len);
    }

    public int available() throws IOException {
        if (closed) {
            throw new IOException("stream closed");
        }
        return socket.availableBytes();
    }

    public synchronized void close() {
        if (!closed) {
            closed = true;
            socket.streamClosed();
        }
    }
}
