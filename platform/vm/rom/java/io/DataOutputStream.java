package java.io;

/** Writes Java primitive values, big-endian, and modified UTF-8 strings to a stream. */
public class DataOutputStream extends OutputStream implements DataOutput {
    protected OutputStream out;

    public DataOutputStream(OutputStream out) {
        this.out = out;
    }

    public void write(int b) throws IOException {
        out.write(b);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
    }

    public void flush() throws IOException {
        out.flush();
    }

    public void close() throws IOException {
        out.close();
    }

    public final void writeBoolean(boolean v) throws IOException {
        out.write(v ? 1 : 0);
    }

    public final void writeByte(int v) throws IOException {
        out.write(v);
    }

    public final void writeShort(int v) throws IOException {
        out.write((v >>> 8) & 0xff);
        out.write(v & 0xff);
    }

    public final void writeChar(int v) throws IOException {
        writeShort(v);
    }

    public final void writeInt(int v) throws IOException {
        out.write((v >>> 24) & 0xff);
        out.write((v >>> 16) & 0xff);
        out.write((v >>> 8) & 0xff);
        out.write(v & 0xff);
    }

    public final void writeLong(long v) throws IOException {
        writeInt((int) (v >>> 32));
        writeInt((int) v);
    }

    public final void writeFloat(float v) throws IOException {
        writeInt(Float.floatToIntBits(v));
    }

    public final void writeDouble(double v) throws IOException {
        writeLong(Double.doubleToLongBits(v));
    }

    public final void writeChars(String s) throws IOException {
        for (int i = 0; i < s.length(); i++) {
            writeChar(s.charAt(i));
        }
    }

    /** A two-byte length, then modified UTF-8; UTFDataFormatException beyond 65535 bytes. */
    public final void writeUTF(String str) throws IOException {
        int length = str.length();
        int utfLength = 0;
        for (int i = 0; i < length; i++) {
            char c = str.charAt(i);
            utfLength += (c >= 0x0001 && c <= 0x007f) ? 1 : (c <= 0x07ff ? 2 : 3);
        }
        if (utfLength > 65535) {
            throw new UTFDataFormatException();
        }
        byte[] bytes = new byte[utfLength + 2];
        int n = 0;
        bytes[n++] = (byte) (utfLength >>> 8);
        bytes[n++] = (byte) utfLength;
        for (int i = 0; i < length; i++) {
            char c = str.charAt(i);
            if (c >= 0x0001 && c <= 0x007f) {
                bytes[n++] = (byte) c;
            } else if (c <= 0x07ff) {
                bytes[n++] = (byte) (0xc0 | (c >> 6));
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            } else {
                bytes[n++] = (byte) (0xe0 | (c >> 12));
                bytes[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        out.write(bytes, 0, n);
    }
}
