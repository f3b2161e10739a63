import com.mivrel.util.i18n.Euc_Cn_Reader;
import com.mivrel.util.i18n.Euc_Cn_Writer;
import com.mivrel.util.i18n.SJIS_Reader;
import com.mivrel.util.i18n.SJIS_Writer;

/**
 * Calls the converter classes' natives as any MIDlet may, with ranges inside and outside their
 * arrays, and prints each result.
 */
public class Guards {
    public static void main(String[] args) {
        char[] chars = "\u3042\u3044ab".toCharArray();
        byte[] bytes = { (byte) 0x82, (byte) 0xa0, 0x41, 0x42 };
        int[][] ranges = { { 0, 4 }, { 2, 2 }, { 0, 0 }, { 3, 2 }, { -1, 2 }, { 1, 0x7fffffff },
                { 0x7fffffff, 1 }, { 0, 100000 } };
        for (int i = 0; i < ranges.length; i++) {
            int off = ranges[i][0];
            int len = ranges[i][1];
            System.out.println("size " + off + "," + len + ": " + SJIS_Writer.nativeSize(chars, off, len)
                    + " " + Euc_Cn_Writer.nativeSize(chars, off, len) + " "
                    + SJIS_Reader.nativeSize(bytes, off, len) + " "
                    + Euc_Cn_Reader.nativeSize(bytes, off, len));
        }
        int[] end = new int[1];
        byte[] out = new byte[8];
        char[] decoded = new char[8];
        byte[] lead = new byte[1];
        System.out.println("write 1,1: " + SJIS_Writer.nativeConvert(chars, 1, 1, out, 0, 8, end));
        System.out.println("write 0,5: " + SJIS_Writer.nativeConvert(chars, 0, 5, out, 0, 8, end));
        System.out.println("write 0,4 into 7,9: "
                + Euc_Cn_Writer.nativeConvert(chars, 0, 4, out, 7, 9, end));
        System.out.println("write 0,4 no end: " + SJIS_Writer.nativeConvert(chars, 0, 4, out, 0, 8, new int[0]));
        System.out.println("write 0,4: " + SJIS_Writer.nativeConvert(chars, 0, 4, out, 0, 8, end)
                + " end " + end[0]);
        System.out.println("read 0,5: "
                + SJIS_Reader.nativeConvert(bytes, 0, 5, decoded, 0, 8, end, lead));
        System.out.println("read 0,4 into -1,8: "
                + Euc_Cn_Reader.nativeConvert(bytes, 0, 4, decoded, -1, 8, end, lead));
        System.out.println("read 0,4: " + SJIS_Reader.nativeConvert(bytes, 0, 4, decoded, 0, 8, end, lead)
                + " end " + end[0] + " " + Integer.toHexString(decoded[0]));
    }
}
