public class Exits {
    public static void main(String[] a) {
        int code = Integer.parseInt(a[0]);
        if (code != 0)
            System.exit(code);
    }
}
