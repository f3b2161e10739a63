public class Blocks {
    public static void main(String[] a) {
        System.out.println("in");
        Runtime.getRuntime().gc();
        System.out.println("out");
    }
}
