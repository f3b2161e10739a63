public class Holder {
    static byte b;
    static short s;
    static Holder it = new Holder();
    char c;
    boolean z;
    byte ib = 100;

    public static void main(String[] a) {
        try {
            Runtime.getRuntime().gc();
        } catch (RuntimeException e) {
            String m = e.getMessage();
            System.out.println(m.length() + " " + m.charAt(999));
        }
        System.out.println(b + " " + s + " " + (int) it.c + " " + it.z + " " + it.ib);
    }
}
