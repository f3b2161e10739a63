public class Busy {
    public static void main(String[] a) { long n = 0; while (n >= 0) n++; }
}
