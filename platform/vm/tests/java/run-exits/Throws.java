public class Throws {
    static void f() { throw new RuntimeException("bad"); }
    public static void main(String[] a) { f(); }
}
