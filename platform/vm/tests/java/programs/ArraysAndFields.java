
import java.lang.ref.WeakReference;
class Small {
    byte b; short s; char c; boolean z; int i;
    static byte sb; static short ss; static char sc; static boolean sz;
}
class Bad {
    static int value = 1 / Integer.parseInt("0");
}
public class ArraysAndFields {
    public static void main(String[] args) {
        int[] ints = { 1, 2, 3 };
        int[] copy = (int[]) ints.clone();
        copy[0] = 9;
        System.out.println(ints[0] + " " + copy[0] + " " + copy.length + " " + (copy != ints));
        String[] names = { "a", "b" };
        String[] names2 = (String[]) names.clone();
        System.out.println((names2[1] == names[1]) + " " + names2.getClass().getName());
        int[][] grid = new int[2][3];
        int[][] grid2 = (int[][]) grid.clone();
        grid2[1][2] = 5;
        System.out.println(grid[1][2] + " " + (grid2[0] == grid[0]));
        long[] longs = { 1L << 40, -1L };
        long[] longs2 = (long[]) longs.clone();
        double[] reals = { 0.5, -2.25 };
        char[] chars = "hey".toCharArray();
        System.out.println(longs2[0] + " " + longs2[1] + " " + ((double[]) reals.clone())[1] + " "
            + new String((char[]) chars.clone()) + " " + ((boolean[]) new boolean[] { true }.clone())[0]);

        Object kept = new Object();
        WeakReference strong = new WeakReference(kept);
        WeakReference weak = new WeakReference(new int[100]);
        System.gc();
        System.out.println("weak " + (weak.get() == null) + " " + (strong.get() == kept));

        Small f = new Small();
        f.b = (byte) 200; f.s = (short) 70000; f.c = (char) -1; f.z = true; f.i = -7;
        Small.sb = (byte) -5; Small.ss = (short) -32768; Small.sc = 'q'; Small.sz = true;
        f.b++; f.s--; f.c++;
        System.out.println(f.b + " " + f.s + " " + (int) f.c + " " + f.z + " " + f.i + " "
            + Small.sb + " " + Small.ss + " " + Small.sc + " " + Small.sz);

        int[] two = new int[2];
        try { two[5] = 1; } catch (ArrayIndexOutOfBoundsException e) { System.out.println(e.getMessage()); }
        try { System.out.println(two[-1]); } catch (ArrayIndexOutOfBoundsException e) { System.out.println(e.getMessage()); }
        try { Object[] n = new Object[-3]; } catch (NegativeArraySizeException e) { System.out.println(e.getMessage()); }
        try { Object[] s = new String[1]; s[0] = new Integer(1); } catch (ArrayStoreException e) { System.out.println(e.getMessage()); }

        try { System.out.println(Bad.value); }
        catch (ArithmeticException e) { System.out.println("arithmetic at the use"); }
        catch (Error e) { System.out.println("initializer error"); }
        try { System.out.println(Bad.value); }
        catch (ArithmeticException e) { System.out.println("arithmetic at the use"); }
        catch (Error e) { System.out.println("erroneous class"); }

        try { throw new RuntimeException("traced"); }
        catch (RuntimeException e) { e.printStackTrace(); System.out.println("after the trace"); }
    }
}