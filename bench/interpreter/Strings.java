// Strings: buffers, conversions, comparisons and hashing.
public class Strings {
    public static void main(String[] args) {
        long hash = 0;
        for (int round = 0; round < 20000; round++) {
            StringBuffer buffer = new StringBuffer();
            for (int i = 0; i < 8; i++) buffer.append(round + i).append(',');
            String text = buffer.toString();
            hash = hash * 31 + text.hashCode() + text.indexOf(',') + text.length();
            if (text.startsWith("1") && text.endsWith(",")) hash ^= text.charAt(1);
            hash += text.substring(2, 6).equals("0000") ? 1 : 0;
            hash += Integer.parseInt(text.substring(0, text.indexOf(','))) & 7;
        }
        System.out.println(hash);
    }
}
