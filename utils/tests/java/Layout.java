import java.io.*;
public class Layout {
    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeInt(0x01020304); out.writeInt(-2);
        out.writeShort(0x0102); out.writeShort(-2);
        out.writeLong(0x0102030405060708L); out.writeLong(-2L);
        out.writeFloat(-0.1f); out.writeDouble(Math.PI);
        out.writeByte(0xFE); out.writeBoolean(true); out.writeChar(0x20AC);
        String text = "AB\u20ac\ud834\udd1e";
        out.writeInt(text.length()); out.writeChars(text);
        out.writeInt(0); out.writeChars("");
        StringBuilder hex = new StringBuilder();
        for (byte b : bytes.toByteArray()) hex.append(String.format("%02x", b));
        System.out.println(hex);
    }
}
