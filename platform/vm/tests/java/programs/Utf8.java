import java.io.ByteArrayInputStream;
import java.io.InputStreamReader;
import java.io.Reader;

// Damaged UTF-8 decodes as the JDK decodes it: one U+FFFD for each longest start of a
// well-formed sequence, also one cut off by the end of the input, through String and a reader.
public class Utf8 {
    static String hex(String text) {
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < text.length(); i++) {
            out.append(Integer.toHexString(text.charAt(i))).append(' ');
        }
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        int[][] cases = { { 0x61, 0xe2, 0x82 }, { 0xf0, 0x9f, 0x98 }, { 0xe2 }, { 0xe0, 0x80, 0x80 },
            { 0xed, 0xa0, 0x80 }, { 0xf4, 0x90, 0x80, 0x80 }, { 0xc0, 0xaf }, { 0x61, 0xe2, 0x82, 0x62 },
            { 0xf0, 0x9f, 0x98, 0x80, 0xe2, 0x82, 0xac }, { 0x80, 0xbf }, { 0xf8, 0x88, 0x80 },
            { 0xe2, 0x82, 0xf0, 0x9f }, { 0xed, 0xa0 }, { 0xed, 0xa0, 0x41 }, { 0xed, 0x9f, 0xbf } };
        for (int c = 0; c < cases.length; c++) {
            byte[] bytes = new byte[cases[c].length];
            for (int i = 0; i < bytes.length; i++)
                bytes[i] = (byte) cases[c][i];
            String text = new String(bytes, "UTF-8");
            Reader reader = new InputStreamReader(new ByteArrayInputStream(bytes), "UTF-8");
            StringBuffer read = new StringBuffer();
            for (int ch = reader.read(); ch >= 0; ch = reader.read())
                read.append((char) ch);
            System.out.println(c + ": " + text.length() + " " + hex(text) + "| " + hex(read.toString()));
        }
    }
}
