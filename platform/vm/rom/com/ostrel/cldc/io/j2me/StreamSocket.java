package com.ostrel.cldc.io.j2me;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.SocketConnection;

/**
 * A TCP or secure client socket over its port natives. Each operation starts in the port and
 * waits for its event {type, port socket, code, value} (0 connected, 1 sent, 2 received, 3 shut
 * down, 4 closed); the buffer of a send or receive stays pinned until its event has come. The
 * socket closes once the connection and every stream it opened are closed; an operation under
 * way then fails with an IOException.
 */
public abstract class StreamSocket implements SocketConnection {
    private static final int CONNECTED = 0, SENT = 1, RECEIVED = 2, CLOSED = 4;
    private static final int FAILED = -30000, TIMED_OUT = -20000;

    protected int h;
    private final int type;
    private final int mode;
    private final String name;
    private EventBox box;
    private int streams;
    private boolean inputOpened, outputOpened;
    private boolean connectionClosed, ended;

    protected StreamSocket(int type, int mode, String name) {
        this.type = type;
        this.mode = mode;
        this.name = name;
    }

    /** Connects the record `h` that the subclass opened; the exceptions MIDP names. */
    protected final void connect(int record) throws IOException {
        h = record;
        box = ConnectionEvents.open(type, portHandle(h), CLOSED);
        if (portConnect(h) != 0) {
            end();
            throw new IOException("cannot connect to " + name);
        }
        int result = box.value(CONNECTED, FAILED);
        if (result == 0) {
            return;
        }
        end();
        if (result == TIMED_OUT) {
            throw new InterruptedIOException("timed out connecting to " + name);
        }
        if (result == FAILED) {
            throw new ConnectionNotFoundException("cannot connect to " + name);
        }
        throw connectFailure(result);
    }

    /** The exception of a connect that ended with the port's code. */
    protected IOException connectFailure(int code) {
        return new IOException("cannot connect to " + name + " (" + code + ")");
    }

    // ---- The port of the subclass -------------------------------------------------------

    protected abstract int portHandle(int h);

    protected abstract int portConnect(int h);

    protected abstract int portSend(int h, byte[] b, int off, int len);

    protected abstract int portReceive(int h, byte[] b, int off, int len);

    protected abstract int portAvailable(int h);

    protected abstract int portClose(int h);

    protected abstract int portSetOption(int h, int option, int value);

    protected abstract int portGetOption(int h, int option);

    protected abstract int portAddress(int h, byte[] buffer, boolean local);

    protected abstract int portNumber(int h, boolean local);

    protected abstract void pin(byte[] buffer);

    protected abstract void unpin(byte[] buffer);

    protected InputStream newInput() {
        return new SocketInputStream(this);
    }

    protected OutputStream newOutput() {
        return new SocketOutputStream(this);
    }

    // ---- Transfers ------------------------------------------------------------------------

    final int readBytes(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        pin(b);
        int count;
        try {
            if (portReceive(h, b, off, len) != 0) {
                throw new IOException("Connection was closed.");
            }
            count = box.value(RECEIVED, FAILED);
        } finally {
            unpin(b);
        }
        if (count == 0) {
            return -1;
        }
        if (count < 0) {
            throw new IOException(ended ? "Connection was closed." : "read failed: " + count);
        }
        return count;
    }

    final void writeBytes(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        while (len > 0) {
            pin(b);
            int count;
            try {
                if (portSend(h, b, off, len) != 0) {
                    throw new IOException("Connection was closed.");
                }
                count = box.value(SENT, FAILED);
            } finally {
                unpin(b);
            }
            if (count <= 0) {
                throw new IOException(ended ? "Connection was closed." : "write failed: " + count);
            }
            off += count;
            len -= count;
        }
    }

    final int availableBytes() throws IOException {
        int n = portAvailable(h);
        if (n < 0) {
            throw new IOException("Connection was closed.");
        }
        return n;
    }

    // ---- SocketConnection ----------------------------------------------------------------

    public synchronized InputStream openInputStream() throws IOException {
        checkOpen();
        if ((mode & Connector.READ) == 0) {
            throw new IOException("not opened for reading");
        }
        if (inputOpened) {
            throw new IOException("the input stream is already open");
        }
        inputOpened = true;
        streams++;
        return newInput();
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public synchronized OutputStream openOutputStream() throws IOException {
        checkOpen();
        if ((mode & Connector.WRITE) == 0) {
            throw new IOException("not opened for writing");
        }
        if (outputOpened) {
            throw new IOException("the output stream is already open");
        }
        outputOpened = true;
        streams++;
        return newOutput();
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public void setSocketOption(byte option, int value) throws IOException {
        if (option < DELAY || option > SNDBUF || value < 0) {
            throw new IllegalArgumentException("bad socket option " + option + "=" + value);
        }
        checkOpen();
        if (portSetOption(h, option, value) < 0) {
            throw new IOException("cannot set socket option " + option);
        }
    }

    public int getSocketOption(byte option) throws IOException {
        if (option < DELAY || option > SNDBUF) {
            throw new IllegalArgumentException("bad socket option " + option);
        }
        checkOpen();
        int value = portGetOption(h, option);
        if (value < 0) {
            throw new IOException("cannot read socket option " + option);
        }
        return value;
    }

    public String getLocalAddress() throws IOException {
        return address(true);
    }

    public int getLocalPort() throws IOException {
        return portNumberOf(true);
    }

    public String getAddress() throws IOException {
        return address(false);
    }

    public int getPort() throws IOException {
        return portNumberOf(false);
    }

    private String address(boolean local) throws IOException {
        checkOpen();
        byte[] buffer = new byte[64];
        int n = portAddress(h, buffer, local);
        if (n < 0) {
            throw new IOException("no address");
        }
        return new String(buffer, 0, n);
    }

    private int portNumberOf(boolean local) throws IOException {
        checkOpen();
        int n = portNumber(h, local);
        if (n < 0) {
            throw new IOException("no port");
        }
        return n;
    }

    public synchronized void close() {
        if (!connectionClosed) {
            connectionClosed = true;
            if (streams == 0) {
                end();
            }
        }
    }

    synchronized void streamClosed() {
        streams--;
        if (connectionClosed && streams == 0) {
            end();
        }
    }

    private void checkOpen() throws IOException {
        if (connectionClosed || ended) {
            throw new IOException("Connection was closed.");
        }
    }

    // Pending operations fail in the port and their waiters hear of it
    private synchronized void end() {
        if (!ended) {
            ended = true;
            // No closing event comes for a close the natives refused
            if (portClose(h) != 0 && box != null) {
                box.forget();
            }
        }
    }
}
