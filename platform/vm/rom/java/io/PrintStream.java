package java.io;

import com.ostrel.cldc.i18n.Codec;

/** Prints text in the default encoding; never throws, records failures for checkError. */
public class PrintStream extends OutputStream {
    private OutputStream out;
    private Codec codec;
    private boolean trouble;

    public PrintStream(OutputStream out) {
        if (out == null) {
            throw new NullPointerException();
        }
        this.out = out;
    }

    public void flush() {
        synchronized (this) {
            try {
                if (out != null) {
                    out.flush();
                }
            } catch (IOException e) {
                trouble = true;
            }
        }
    }

    public void close() {
        synchronized (this) {
            try {
                if (out != null) {
                    out.close();
                    out = null;
                }
            } catch (IOException e) {
                trouble = true;
            }
        }
    }

    public boolean checkError() {
        flush();
        return trouble;
    }

    protected void setError() {
        trouble = true;
    }

    public void write(int b) {
        synchronized (this) {
            try {
                if (out == null) {
                    trouble = true;
                    return;
                }
                out.write(b);
                if (b == '\n') {
                    out.flush();
                }
            } catch (IOException e) {
                trouble = true;
            }
        }
    }

    public void write(byte[] buf, int off, int len) {
        synchronized (this) {
            try {
                if (out == null) {
                    trouble = true;
                    return;
                }
                out.write(buf, off, len);
                out.flush();
            } catch (IOException e) {
                trouble = true;
            }
        }
    }

    // The codec is made on first use: System's streams exist before the properties do.
    private void writeText(String s) {
        synchronized (this) {
            if (codec == null) {
                codec = Codec.defaultCodec();
            }
            char[] chars = s.toCharArray();
            byte[] bytes = codec.encode(chars, 0, chars.length);
            write(bytes, 0, bytes.length);
        }
    }

    public void print(boolean b) {
        writeText(b ? "true" : "false");
    }

    public void print(char c) {
        writeText(String.valueOf(c));
    }

    public void print(int i) {
        writeText(String.valueOf(i));
    }

    public void print(long l) {
        writeText(String.valueOf(l));
    }

    public void print(float f) {
        writeText(String.valueOf(f));
    }

    public void print(double d) {
        writeText(String.valueOf(d));
    }

    public void print(char[] s) {
        writeText(new String(s));
    }

    public void print(String s) {
        writeText(s == null ? "null" : s);
    }

    public void print(Object obj) {
        writeText(String.valueOf(obj));
    }

    public void println() {
        writeText("\n");
    }

    public void println(boolean x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(char x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(int x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(long x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(float x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(double x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(char[] x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(String x) {
        synchronized (this) {
            print(x);
            println();
        }
    }

    public void println(Object x) {
        synchronized (this) {
            print(x);
            println();
        }
    }
}
