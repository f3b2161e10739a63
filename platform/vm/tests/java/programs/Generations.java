import java.lang.ref.WeakReference;

// Old objects that come to point at new ones: a table and records that live through many
// collections while new records are stored into them (a field, an array element, an array
// copy, a two-level array), with garbage made all the while. Weak references to new objects
// are cleared only once nothing else holds them; interned strings held only by old objects
// keep their identity.
public class Generations {
    static final class Node {
        int id;
        Node next;
        Object payload;
    }

    static int seed = 4242;

    static int next()
    {
        seed = seed * 1103515245 + 12345;
        return (seed >>> 8) & 0xFFFFFF;
    }

    // A new object that only a weak reference holds, or also an old array
    static void remember(int slot, int step, WeakReference[] weak, Object[] strong)
    {
        Object referent = new int[] { step };
        weak[slot] = new WeakReference(referent);
        strong[slot] = (step & 512) != 0 ? referent : null;
    }

    public static void main(String[] args)
    {
        final int count = 500;
        Node[] table = new Node[count];
        for (int i = 0; i < count; i++) {
            table[i] = new Node();
            table[i].id = i;
        }
        Object[] copies = new Object[64];
        WeakReference[] weak = new WeakReference[64];
        Object[] strong = new Object[64];
        String[] names = new String[64];
        long garbage = 0;
        for (int step = 0; step < 24000; step++) {
            int r = next();
            byte[] scratch = new byte[16 + (r & 127)];
            garbage += scratch.length;
            if ((step & 7) == 0) {
                Node fresh = new Node();
                fresh.id = step;
                fresh.payload = new int[] { step, step + 1 };
                int at = r % count;
                // An old record's field, then the old table's element
                table[(at + 1) % count].next = fresh;
                table[at] = fresh;
            }
            if ((step & 255) == 0) {
                Object[] batch = new Object[] { new int[] { step }, "batch " + step };
                System.arraycopy(batch, 0, copies, (step >> 8) % 63, 2);
                int[][] grid = new int[2][3];
                grid[1][2] = step;
                copies[63] = grid;
                remember((step >> 8) % 64, step, weak, strong);
                names[(step >> 8) % 64] = ("name " + (step >> 8)).intern();
            }
        }
        long sum = 0;
        for (int i = 0; i < count; i++) {
            Node n = table[i];
            sum += n.id;
            if (n.payload != null)
                sum += ((int[]) n.payload)[1] - n.id;
            if (n.next != null)
                sum += n.next.id % 7;
        }
        for (int i = 0; i < 63; i++) {
            if (copies[i] instanceof int[])
                sum += ((int[]) copies[i])[0];
            else if (copies[i] != null)
                sum += ((String) copies[i]).length();
        }
        sum += ((int[][]) copies[63])[1][2];
        System.gc();
        int cleared = 0;
        int held = 0;
        for (int i = 0; i < 64; i++) {
            Object referent = weak[i].get();
            if (referent == null)
                cleared++;
            else if (referent == strong[i])
                held++;
        }
        int same = 0;
        for (int i = 0; i < 64; i++) {
            if (names[i] == ("name " + (names[i].substring(5))).intern())
                same++;
        }
        System.out.println("sum " + sum);
        System.out.println("garbage " + garbage);
        System.out.println("weak cleared " + cleared + " held " + held);
        System.out.println("interned " + same);
    }
}
