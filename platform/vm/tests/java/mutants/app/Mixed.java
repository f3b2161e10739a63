package app;

// The seed of the mutants: fields, a loop, a switch, a cast in a try with finally, wide values.
public class Mixed implements Runnable {
    long total;
    int[] cells = new int[4];

    public void run() {
        for (int i = 0; i < cells.length; i++)
            total += cells[i] * i;
    }

    static Object pick(int n) {
        switch (n) {
        case 0: return new Mixed();
        case 1: return "s";
        case 7: return new int[n];
        default: return null;
        }
    }

    String text(Object o) {
        StringBuffer b = new StringBuffer();
        try {
            b.append(((Runnable) o).hashCode());
        } catch (ClassCastException e) {
            b.append('?');
        } finally {
            total--;
        }
        return b.toString();
    }

    double mix(double d, long l, float f) { return d * l + f / (l == 0 ? 1 : l); }
}
