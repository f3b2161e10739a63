public class Exits {
    public static void main(String[] a) {
        System.out.println("before");
        System.exit(2);
        System.out.println("after");
    }
}
