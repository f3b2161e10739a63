import java.io.*;
public class Utf {
    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        new DataOutputStream(bytes).writeUTF("\u0000A\u007f\u0080\u00e9\u07ff\u0800\u20ac\uffff\ud834\udd1e\udc00");
        byte[] all = bytes.toByteArray();
        StringBuilder hex = new StringBuilder();
        for (int i = 2; i < all.length; i++) hex.append(String.format("%02x", all[i]));
        System.out.println(hex);
    }
}
