package com.ostrel.cldc.io.j2me;

import java.io.IOException;
import java.io.OutputStream;

/** The output stream of a socket connection: each write is sent before it returns. */
public class SocketOutputStream extends OutputStream {
    private final StreamSocket socket;
    private boolean closed;

    protected SocketOutputStream(StreamSocket socket) {
        this.socket = socket;
    }

    public void write(int b) throws IOException {
        write(new byte[] { (byte) b }, 0, 1);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        if (closed) {
            throw new IOException("stream closed");
        }
        socket.writeBytes(b, off, len);
    }

    public synchronized void close() {
        if (!closed) {
            closed = true;
            socket.streamClosed();
        }
    }
}
