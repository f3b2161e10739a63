package com.ostrel.cldc.i18n;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;

/**
 * The character encodings of String, InputStreamReader and OutputStreamWriter. An encoding
 * name is first mapped through the property "<ALIAS>_InternalEncodingName" (the alias in upper
 * case, '-' as '_', '_' before a leading digit), then through the names known here. A codec
 * carries the state of one stream; forName gives a new one each time.
 */
public abstract class Codec {
    public static final String ISO8859_1 = "ISO8859_1";
    public static final String UTF8 = "UTF8";
    public static final String SJIS = "SJIS";
    public static final String EUC_CN = "Euc_Cn";

    public static Codec forName(String encoding) throws UnsupportedEncodingException {
        if (encoding == null) {
            throw new NullPointerException();
        }
        String name = internalName(encoding);
        if (name.equals(ISO8859_1)) {
            return new Latin1();
        }
        if (name.equals(UTF8)) {
            return new Utf8();
        }
        if (name.equals(SJIS)) {
            return new NativeCodec(NativeCodec.SJIS);
        }
        if (name.equals(EUC_CN)) {
            return new NativeCodec(NativeCodec.EUC_CN);
        }
        throw new UnsupportedEncodingException(encoding);
    }

    /** The codec of "microedition.encoding"; ISO8859_1 when that names nothing known. */
    public static Codec defaultCodec() {
        String encoding = System.getProperty("microedition.encoding");
        if (encoding != null) {
            try {
                return forName(encoding);
            } catch (UnsupportedEncodingException e) {
                // fall through to the one encoding every handset has
            }
        }
        return new Latin1();
    }

    static String internalName(String encoding) {
        String alias = alias(encoding);
        if (alias.length() == 0) {
            return encoding;
        }
        String mapped = System.getProperty(alias + "_InternalEncodingName");
        if (mapped != null) {
            return mapped;
        }
        if (alias.equals("UTF_8") || alias.equals("UTF8")) {
            return UTF8;
        }
        if (alias.equals("ISO_8859_1") || alias.equals("ISO8859_1") || alias.equals("LATIN1")
                || alias.equals("_8859_1")) {
            return ISO8859_1;
        }
        // The converter names of the two native encodings, when no property maps the alias
        if (alias.equals("SHIFT_JIS") || alias.equals("SJIS")) {
            return SJIS;
        }
        if (alias.equals("GB2312") || alias.equals("EUC_CN") || alias.equals("EUCCN")
                || alias.equals("GB2312_80") || alias.equals("GB2312_1980")) {
            return EUC_CN;
        }
        return encoding;
    }

    private static String alias(String encoding) {
        StringBuffer key = new StringBuffer(encoding.length() + 1);
        if (encoding.length() > 0 && Character.isDigit(encoding.charAt(0))) {
            key.append('_');
        }
        for (int i = 0; i < encoding.length(); i++) {
            char c = Character.toUpperCase(encoding.charAt(i));
            key.append(c == '-' ? '_' : c);
        }
        return key.toString();
    }

    public abstract char[] decode(byte[] bytes, int off, int len);

    public abstract byte[] encode(char[] chars, int off, int len);

    /** The next character of the stream, or -1 at its end. */
    public abstract int readChar(InputStream in) throws IOException;

    /** Whether readChar has a decoded character kept back (the second half of a pair). */
    public boolean hasPendingChar() {
        return false;
    }

    public abstract void writeChar(OutputStream out, char c) throws IOException;

    private static final class Latin1 extends Codec {
        public char[] decode(byte[] bytes, int off, int len) {
            char[] chars = new char[len];
            for (int i = 0; i < len; i++) {
                chars[i] = (char) (bytes[off + i] & 0xff);
            }
            return chars;
        }

        public byte[] encode(char[] chars, int off, int len) {
            byte[] bytes = new byte[len];
            for (int i = 0; i < len; i++) {
                char c = chars[off + i];
                bytes[i] = (byte) (c <= 0xff ? c : '?');
            }
            return bytes;
        }

        public int readChar(InputStream in) throws IOException {
            return in.read();
        }

        public void writeChar(OutputStream out, char c) throws IOException {
            out.write(c <= 0xff ? c : '?');
        }
    }

    /** UTF-8 with surrogate pairs; a broken sequence reads as U+FFFD, a lone surrogate writes as '?'. */
    private static final class Utf8 extends Codec {
        private int pendingLow = -1;
        private int pendingHigh = -1;
        private int pushedBack = -1;

        public char[] decode(byte[] bytes, int off, int len) {
            char[] chars = new char[len];
            int count = 0;
            int end = off + len;
            int i = off;
            while (i < end) {
                int b = bytes[i] & 0xff;
                int need = needs(b);
                if (need <= 0) {
                    chars[count++] = need == 0 ? (char) b : '\ufffd';
                    i++;
                    continue;
                }
                // The longest start of a well-formed sequence reads as one U+FFFD, also when
                // the input ends inside it
                int cp = b & (0x3f >> need);
                int k = 1;
                for (; k <= need && i + k < end; k++) {
                    int next = bytes[i + k] & 0xff;
                    if (!continues(b, k, next)) {
                        break;
                    }
                    cp = (cp << 6) | (next & 0x3f);
                }
                i += k;
                if (k <= need || isSurrogate(cp)) {
                    chars[count++] = '\ufffd';
                } else if (cp >= 0x10000) {
                    chars[count++] = (char) (0xd7c0 + (cp >> 10));
                    chars[count++] = (char) (0xdc00 | (cp & 0x3ff));
                } else {
                    chars[count++] = (char) cp;
                }
            }
            if (count == len) {
                return chars;
            }
            char[] exact = new char[count];
            System.arraycopy(chars, 0, exact, 0, count);
            return exact;
        }

        private static boolean isSurrogate(int cp) {
            return cp >= 0xd800 && cp <= 0xdfff;
        }

        // Continuation bytes a lead byte needs; -1 for a byte no character starts with.
        private static int needs(int b) {
            return b < 0x80 ? 0 : b < 0xc2 ? -1 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : b < 0xf5 ? 3 : -1;
        }

        // Whether `next` may be byte k of a sequence led by `lead`: the second byte's range
        // leaves out overlong forms and code points above U+10FFFF. An encoded surrogate reads
        // whole, as one U+FFFD.
        private static boolean continues(int lead, int k, int next) {
            int low = 0x80;
            int high = 0xbf;
            if (k == 1) {
                if (lead == 0xe0) {
                    low = 0xa0;
                } else if (lead == 0xf0) {
                    low = 0x90;
                } else if (lead == 0xf4) {
                    high = 0x8f;
                }
            }
            return next >= low && next <= high;
        }

        public byte[] encode(char[] chars, int off, int len) {
            byte[] bytes = new byte[len * 3];
            int n = 0;
            int end = off + len;
            for (int i = off; i < end; i++) {
                char c = chars[i];
                if (c < 0x80) {
                    bytes[n++] = (byte) c;
                } else if (c < 0x800) {
                    bytes[n++] = (byte) (0xc0 | (c >> 6));
                    bytes[n++] = (byte) (0x80 | (c & 0x3f));
                } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < end && chars[i + 1] >= 0xdc00
                        && chars[i + 1] <= 0xdfff) {
                    int cp = ((c - 0xd800) << 10) + (chars[++i] - 0xdc00) + 0x10000;
                    bytes[n++] = (byte) (0xf0 | (cp >> 18));
                    bytes[n++] = (byte) (0x80 | ((cp >> 12) & 0x3f));
                    bytes[n++] = (byte) (0x80 | ((cp >> 6) & 0x3f));
                    bytes[n++] = (byte) (0x80 | (cp & 0x3f));
                } else if (c >= 0xd800 && c <= 0xdfff) {
                    bytes[n++] = (byte) '?';
                } else {
                    bytes[n++] = (byte) (0xe0 | (c >> 12));
                    bytes[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                    bytes[n++] = (byte) (0x80 | (c & 0x3f));
                }
            }
            byte[] exact = new byte[n];
            System.arraycopy(bytes, 0, exact, 0, n);
            return exact;
        }

        public boolean hasPendingChar() {
            return pendingLow >= 0;
        }

        private int nextByte(InputStream in) throws IOException {
            if (pushedBack >= 0) {
                int b = pushedBack;
                pushedBack = -1;
                return b;
            }
            return in.read();
        }

        public int readChar(InputStream in) throws IOException {
            if (pendingLow >= 0) {
                int c = pendingLow;
                pendingLow = -1;
                return c;
            }
            int b = nextByte(in);
            if (b < 0x80) {
                return b; // also -1 at the end
            }
            int need = needs(b);
            if (need < 0) {
                return 0xfffd;
            }
            int cp = b & (0x3f >> need);
            for (int k = 1; k <= need; k++) {
                int next = in.read();
                if (next < 0 || !continues(b, k, next)) {
                    // The byte that broke the sequence starts the next character.
                    pushedBack = next;
                    return 0xfffd;
                }
                cp = (cp << 6) | (next & 0x3f);
            }
            if (isSurrogate(cp)) {
                return 0xfffd;
            }
            if (cp >= 0x10000) {
                pendingLow = 0xdc00 | (cp & 0x3ff);
                return 0xd7c0 + (cp >> 10);
            }
            return cp;
        }

        public void writeChar(OutputStream out, char c) throws IOException {
            if (pendingHigh >= 0) {
                int high = pendingHigh;
                pendingHigh = -1;
                if (c >= 0xdc00 && c <= 0xdfff) {
                    char[] pair = { (char) high, c };
                    out.write(encode(pair, 0, 2));
                    return;
                }
                out.write('?');
            }
            if (c >= 0xd800 && c <= 0xdbff) {
                pendingHigh = c;
                return;
            }
            char[] one = { c };
            out.write(encode(one, 0, 1));
        }
    }
}
