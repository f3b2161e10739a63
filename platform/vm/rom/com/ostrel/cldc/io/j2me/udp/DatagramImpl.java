package com.ostrel.cldc.io.j2me.udp;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Datagram;

/**
 * A datagram of a UDP connection: a buffer with an offset and a length, an address
 * "datagram://host:port", and one pointer from which the DataInput methods read (up to the
 * length) and the DataOutput methods write (up to the buffer's end, the length following).
 */
public class DatagramImpl implements Datagram {
    private static final Object queryLock = new Object();

    private byte[] buffer;
    private int offset;
    private int length;
    private int pointer;
    private String address;
    private final DataInputStream in;
    private final DataOutputStream out;

    DatagramImpl(byte[] buffer, int size) {
        if (buffer == null) {
            throw new NullPointerException();
        }
        checkRange(buffer, 0, size);
        this.buffer = buffer;
        this.length = size;
        in = new DataInputStream(new InputStream() {
            public int read() {
                return pointer < offset + length ? buffer()[pointer++] & 0xFF : -1;
            }
        });
        out = new DataOutputStream(new OutputStream() {
            public void write(int b) throws IOException {
                byte[] data = buffer();
                if (pointer >= data.length) {
                    throw new EOFException("the datagram's buffer is full");
                }
                data[pointer++] = (byte) b;
                length = pointer - offset;
            }
        });
    }

    private byte[] buffer() {
        return buffer;
    }

    private static void checkRange(byte[] buffer, int offset, int length) {
        if (offset < 0 || length < 0 || offset > buffer.length || length > buffer.length - offset) {
            throw new IllegalArgumentException("bad datagram range " + offset + "+" + length);
        }
    }

    public String getAddress() {
        return address;
    }

    public byte[] getData() {
        return buffer;
    }

    public int getLength() {
        return length;
    }

    public int getOffset() {
        return offset;
    }

    /** Takes "datagram://host:port" whose host resolves. */
    public void setAddress(String addr) throws IOException {
        if (addr == null) {
            throw new NullPointerException();
        }
        String host = hostOf(addr);
        if (host == null || portOf(addr) < 0) {
            throw new IllegalArgumentException("bad datagram address: " + addr);
        }
        if (!resolves(host)) {
            throw new IllegalArgumentException("unknown host: " + host);
        }
        address = addr;
    }

    public void setAddress(Datagram reference) {
        String addr = reference.getAddress();
        if (addr == null) {
            throw new IllegalArgumentException("the datagram has no address");
        }
        address = addr;
    }

    // The sender of a received datagram, as the port gave it.
    void setReceivedAddress(String addr) {
        address = addr;
    }

    public void setLength(int len) {
        checkRange(buffer, offset, len);
        length = len;
    }

    public void setData(byte[] buffer, int offset, int len) {
        if (buffer == null) {
            throw new NullPointerException();
        }
        checkRange(buffer, offset, len);
        this.buffer = buffer;
        this.offset = offset;
        this.length = len;
        this.pointer = offset;
    }

    public void reset() {
        pointer = offset;
        length = 0;
    }

    // After a receive: the pointer at the start of what came.
    void rewind() {
        pointer = offset;
    }

    /** The host of "datagram://host:port", null when the text is not of that form. */
    static String hostOf(String addr) {
        if (!addr.startsWith("datagram://")) {
            return null;
        }
        int colon = addr.lastIndexOf(':');
        if (colon <= "datagram://".length()) {
            return null;
        }
        return addr.substring("datagram://".length(), colon);
    }

    /** The port of "datagram://host:port", -1 when there is none. */
    static int portOf(String addr) {
        int colon = addr.lastIndexOf(':');
        if (colon < 0 || colon == addr.length() - 1) {
            return -1;
        }
        try {
            int port = Integer.parseInt(addr.substring(colon + 1));
            return port >= 0 && port <= 65535 ? port : -1;
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    /** Whether the port's resolver knows the name or dotted address; one look-up at a time. */
    static boolean resolves(String host) throws IOException {
        synchronized (queryLock) {
            QueryEventListenerThread results = QueryEventListenerThread.get();
            results.clear();
            nativeQueryHostName(host.getBytes());
            return results.take() == 1;
        }
    }

    public void readFully(byte[] b) throws IOException {
        in.readFully(b);
    }

    public void readFully(byte[] b, int off, int len) throws IOException {
        in.readFully(b, off, len);
    }

    public int skipBytes(int n) throws IOException {
        return in.skipBytes(n);
    }

    public boolean readBoolean() throws IOException {
        return in.readBoolean();
    }

    public byte readByte() throws IOException {
        return in.readByte();
    }

    public int readUnsignedByte() throws IOException {
        return in.readUnsignedByte();
    }

    public short readShort() throws IOException {
        return in.readShort();
    }

    public int readUnsignedShort() throws IOException {
        return in.readUnsignedShort();
    }

    public char readChar() throws IOException {
        return in.readChar();
    }

    public int readInt() throws IOException {
        return in.readInt();
    }

    public long readLong() throws IOException {
        return in.readLong();
    }

    public float readFloat() throws IOException {
        return in.readFloat();
    }

    public double readDouble() throws IOException {
        return in.readDouble();
    }

    public String readUTF() throws IOException {
        return in.readUTF();
    }

    public void write(int b) throws IOException {
        out.write(b);
    }

    public void write(byte[] b) throws IOException {
        out.write(b);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
    }

    public void writeBoolean(boolean v) throws IOException {
        out.writeBoolean(v);
    }

    public void writeByte(int v) throws IOException {
        out.writeByte(v);
    }

    public void writeShort(int v) throws IOException {
        out.writeShort(v);
    }

    public void writeChar(int v) throws IOException {
        out.writeChar(v);
    }

    public void writeInt(int v) throws IOException {
        out.writeInt(v);
    }

    public void writeLong(long v) throws IOException {
        out.writeLong(v);
    }

    public void writeFloat(float v) throws IOException {
        out.writeFloat(v);
    }

    public void writeDouble(double v) throws IOException {
        out.writeDouble(v);
    }

    public void writeChars(String s) throws IOException {
        out.writeChars(s);
    }

    public void writeUTF(String str) throws IOException {
        out.writeUTF(str);
    }

    private static native int nativeQueryHostName(byte[] name);

    static native void lockBuffer(byte[] buffer);

    static native void unlockBuffer(byte[] buffer);
}
