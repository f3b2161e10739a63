package java.io;

import com.ostrel.cldc.i18n.Codec;

/** Characters encoded onto a byte stream in a named encoding (the default one otherwise). */
public class OutputStreamWriter extends Writer {
    private OutputStream out;
    private final Codec codec;

    public OutputStreamWriter(OutputStream os) {
        this(os, Codec.defaultCodec());
    }

    public OutputStreamWriter(OutputStream os, String enc) throws UnsupportedEncodingException {
        this(os, Codec.forName(enc));
    }

    private OutputStreamWriter(OutputStream os, Codec codec) {
        if (os == null) {
            throw new NullPointerException();
        }
        this.out = os;
        this.codec = codec;
    }

    private OutputStream open() throws IOException {
        if (out == null) {
            throw new IOException("Stream closed");
        }
        return out;
    }

    public void write(int c) throws IOException {
        synchronized (lock) {
            codec.writeChar(open(), (char) c);
        }
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        synchronized (lock) {
            OutputStream stream = open();
            stream.write(codec.encode(cbuf, off, len));
        }
    }

    public void write(String str, int off, int len) throws IOException {
        char[] chars = new char[len];
        str.getChars(off, off + len, chars, 0);
        write(chars, 0, len);
    }

    public void flush() throws IOException {
        synchronized (lock) {
            open().flush();
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (out != null) {
                out.close();
                out = null;
            }
        }
    }
}
