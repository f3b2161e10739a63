
public class Arithmetic {
    static int div(int a, int b) { return a / b; }
    public static void main(String[] args) {
        int[] ints = { 0, 1, -1, 7, -7, Integer.MAX_VALUE, Integer.MIN_VALUE };
        for (int i = 0; i < ints.length; i++)
            for (int j = 0; j < ints.length; j++) {
                int a = ints[i], b = ints[j];
                String r = (a + b) + " " + (a - b) + " " + (a * b) + " " + (a << b) + " " + (a >> b)
                    + " " + (a >>> b) + " " + (a & b) + " " + (a | b) + " " + (a ^ b);
                if (b != 0) r += " " + div(a, b) + " " + (a % b);
                System.out.println(r);
            }
        long[] longs = { 0L, 1L, -1L, 1L << 40, Long.MAX_VALUE, Long.MIN_VALUE, -123456789012L };
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) {
                long a = longs[i], b = longs[j];
                String r = (a + b) + " " + (a - b) + " " + (a * b) + " " + (a << b) + " " + (a >> b)
                    + " " + (a >>> b) + " " + (a < b) + " " + (int) a + " " + (a ^ b);
                if (b != 0) r += " " + (a / b) + " " + (a % b);
                System.out.println(r);
            }
        double[] reals = { 0.0, -0.0, 1.5, -2.75, 1e10, 3.0e-5, 0.1 + 0.2, Double.NaN,
            Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 1e300 * 10, 123456.789 };
        for (int i = 0; i < reals.length; i++) {
            double d = reals[i];
            float f = (float) d;
            System.out.println(d + " " + f + " " + (int) d + " " + (long) d + " " + (int) f + " "
                + (long) f + " " + (d < 1.0) + " " + (d > 1.0) + " " + (d == d) + " " + (f * 2)
                + " " + (d / 0) + " " + (d % 2.5) + " " + (f % 1.5f) + " " + (double) (long) d);
        }
        System.out.println((byte) 200 + " " + (short) 70000 + " " + (char) 66 + " " + (int) 'z');
        try { div(1, 0); } catch (ArithmeticException e) { System.out.println("div " + e.getMessage()); }
        try { long z = 0; System.out.println(5L % z); } catch (ArithmeticException e) { System.out.println("lrem"); }
        System.out.println(Math.sqrt(2.0) + " " + Math.floor(-1.5) + " " + Math.abs(-3) + " " + Math.max(2L, 9L));
        System.out.println(Float.floatToIntBits(1.0f) + " " + Double.doubleToLongBits(-2.0)
            + " " + Double.parseDouble("2.5e3") + " " + Float.parseFloat(" 1.25 "));
    }
}