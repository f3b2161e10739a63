public class Throws {
    public static void main(String[] a) { throw new RuntimeException("bad"); }
}
