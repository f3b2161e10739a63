import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Reader;

/**
 * Reads and writes text through InputStreamReader and OutputStreamWriter in each encoding named
 * on the command line (all of Shift_JIS and GB2312 without one), printing what it gets: every
 * one- and two-byte code read alone, every character written in blocks of 256, and a mixed text
 * read in chunks and through String.
 */
public class Encodings {
    private static final String DIGITS = "0123456789ABCDEF";
    private static final StringBuffer line = new StringBuffer();

    private static void hex(int value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            line.append(DIGITS.charAt((value >> shift) & 15));
        }
    }

    private static void print() {
        System.out.println(line.toString());
        line.setLength(0);
    }

    private static void readAlone(String encoding, byte[] code) throws IOException {
        Reader in = new InputStreamReader(new ByteArrayInputStream(code), encoding);
        line.append(encoding).append(" read ");
        for (int i = 0; i < code.length; i++) {
            hex(code[i] & 0xff, 2);
        }
        line.append(':');
        for (int c = in.read(); c != -1; c = in.read()) {
            line.append(' ');
            hex(c, 4);
        }
        print();
    }

    private static byte[] write(String encoding, char[] chars, int off, int len)
            throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        OutputStreamWriter out = new OutputStreamWriter(bytes, encoding);
        out.write(chars, off, len);
        out.close();
        return bytes.toByteArray();
    }

    private static void printBytes(byte[] bytes) {
        for (int i = 0; i < bytes.length; i++) {
            hex(bytes[i] & 0xff, 2);
        }
        print();
    }

    private static void run(String encoding) throws IOException {
        for (int b = 0; b < 0x100; b++) {
            readAlone(encoding, new byte[] { (byte) b });
        }
        for (int lead = 0x80; lead < 0x100; lead++) {
            for (int trail = 0x40; trail < 0x100; trail++) {
                readAlone(encoding, new byte[] { (byte) lead, (byte) trail });
            }
        }
        char[] block = new char[256];
        for (int high = 0; high < 0x100; high++) {
            for (int low = 0; low < 0x100; low++) {
                block[low] = (char) (high << 8 | low);
            }
            line.append(encoding).append(" write ");
            hex(high << 8, 4);
            line.append(": ");
            printBytes(write(encoding, block, 0, 256));
        }
        // A mixed text: written one char at a time and whole, read back in chunks of 3 chars
        // and through String.
        String text = "Kana \uff76\uff85 \u3042\u3044\u3046 \u65e5\u672c \u554a\u963f "
                + "\u00a5\\~\u203e \u2014 \uffe5 end";
        char[] chars = text.toCharArray();
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        OutputStreamWriter one = new OutputStreamWriter(bytes, encoding);
        for (int i = 0; i < chars.length; i++) {
            one.write(chars[i]);
        }
        one.close();
        byte[] encoded = bytes.toByteArray();
        line.append(encoding).append(" text by char: ");
        printBytes(encoded);
        line.append(encoding).append(" text whole: ");
        printBytes(write(encoding, chars, 0, chars.length));
        line.append(encoding).append(" getBytes: ");
        printBytes(text.getBytes(encoding));
        Reader in = new InputStreamReader(new ByteArrayInputStream(encoded), encoding);
        char[] chunk = new char[3];
        line.append(encoding).append(" chunks:");
        for (int n = in.read(chunk, 0, 3); n != -1; n = in.read(chunk, 0, 3)) {
            line.append(' ');
            for (int i = 0; i < n; i++) {
                hex(chunk[i], 4);
            }
        }
        print();
        // The text cut inside its last pair reads as the text and U+FFFD.
        String cut = new String(encoded, 0, encoded.length - 5, encoding);
        line.append(encoding).append(" cut: ");
        for (int i = 0; i < cut.length(); i++) {
            hex(cut.charAt(i), 4);
        }
        print();
    }

    public static void main(String[] args) throws IOException {
        String[] encodings = args.length > 0 ? args : new String[] { "Shift_JIS", "GB2312" };
        for (int i = 0; i < encodings.length; i++) {
            run(encodings[i]);
        }
    }
}
