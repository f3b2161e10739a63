
public class FullHeap {
    static int fill() {
        Object[] chunks = null;
        try {
            while (true) { Object[] c = new Object[2]; c[0] = chunks; c[1] = new int[1024]; chunks = c; }
        } catch (OutOfMemoryError e) { }
        // The space left between the chunks fills with the smallest objects
        Object[] small = null;
        int count = 0;
        try {
            while (true) { Object[] s = new Object[1]; s[0] = small; small = s; count++; }
        } catch (OutOfMemoryError e) {
            small = null;
            chunks = null;
        }
        return count;
    }
    public static void main(String[] args) {
        fill();
        System.out.println("caught");
        fill();
        System.out.println("caught again");
        try { long[] huge = new long[Integer.MAX_VALUE / 2]; System.out.println(huge.length); }
        catch (OutOfMemoryError e) { System.out.println("too big"); }
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 100; i++) text.append(i);
        System.out.println("goes on " + text.length());
    }
}