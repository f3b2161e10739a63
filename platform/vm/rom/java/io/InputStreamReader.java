package java.io;

import com.ostrel.cldc.i18n.Codec;

/** Characters decoded from a byte stream in a named encoding (the default one otherwise). */
public class InputStreamReader extends Reader {
    private InputStream in;
    private final Codec codec;

    public InputStreamReader(InputStream is) {
        this(is, Codec.defaultCodec());
    }

    public InputStreamReader(InputStream is, String enc) throws UnsupportedEncodingException {
        this(is, Codec.forName(enc));
    }

    private InputStreamReader(InputStream is, Codec codec) {
        if (is == null) {
            throw new NullPointerException();
        }
        this.in = is;
        this.codec = codec;
    }

    private InputStream open() throws IOException {
        if (in == null) {
            throw new IOException("Stream closed");
        }
        return in;
    }

    public int read() throws IOException {
        synchronized (lock) {
            return codec.readChar(open());
        }
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        synchronized (lock) {
            InputStream stream = open();
            if (len == 0) {
                return 0;
            }
            int n = 0;
            // Past the first character, stop when a further read would have to wait.
            while (n < len && (n == 0 || codec.hasPendingChar() || stream.available() > 0)) {
                int c = codec.readChar(stream);
                if (c == -1) {
                    break;
                }
                cbuf[off + n++] = (char) c;
            }
            return n == 0 ? -1 : n;
        }
    }

    public boolean ready() throws IOException {
        synchronized (lock) {
            return codec.hasPendingChar() || open().available() > 0;
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (in != null) {
                in.close();
                in = null;
            }
        }
    }
}
