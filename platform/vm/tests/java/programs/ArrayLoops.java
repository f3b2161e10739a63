// Element reads from two locals at the bounds, on null, inside narrow handlers and where a jump
// lands between the array and its index; loops over long indexes; fields of each kind read and
// written at a site that ran before, then on null; the top of the stack kept across throws and
// collections; fields of object locals read in fused forms, unresolved, resolved and on null;
// constants stored, locals summed, elements moved and long loops tested against int locals.
public class ArrayLoops {
    static final class Cell {
        int count;
        long total;
        double mean;
        Cell next;
        byte small;
    }

    static int countOf(Cell c) {
        try {
            return c.count;
        } catch (NullPointerException e) {
            return -1;
        }
    }

    static void bump(Cell c, long by) {
        try {
            c.count++;
            c.total += by;
            c.mean = c.total / (double) c.count;
            c.small += 100;
        } catch (NullPointerException e) {
            System.out.println("bump null");
        }
    }

    static Cell nextOf(Cell c) {
        try {
            return c.next;
        } catch (NullPointerException e) {
            return null;
        }
    }
    static int read(int[] values, int index) {
        try {
            return values[index];
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("int " + e.getMessage());
            return -1;
        } catch (NullPointerException e) {
            System.out.println("int null");
            return -2;
        }
    }

    static int readByte(byte[] values, int index) {
        int got = -100;
        try {
            got = values[index];
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("byte " + e.getMessage());
        } catch (NullPointerException e) {
            System.out.println("byte null");
        }
        return got;
    }

    // The array comes from one of two branches, which meet at the index load
    static int either(boolean first, int[] a, int[] b, int i) {
        return (first ? a : b)[i];
    }

    static void store(boolean first, int[] a, int[] b, int i, int value) {
        (first ? a : b)[i] = value;
    }

    static int difference(int x, boolean first, int i, int j) {
        return x - (first ? i : j);
    }

    // Loop tests of two int locals of each kind, forward and backward, short and long forms
    static int loops(int n, int m) {
        int s = 0;
        for (int i = 0; i <= n; i++)
            s += i;
        int k = 0;
        do {
            s += k;
            k += 2;
        } while (k < m);
        while (m > n) {
            m--;
            s++;
        }
        int far = 0;
        int limit = m + 3;
        while (far < limit)
            far++;
        return s * 31 + far;
    }

    // An element read and stored at once: each check in the order the instructions make them
    static String copy(int[] to, int i, int[] from, int j) {
        try {
            to[i] = from[j + 0];
            return "ok " + to[i];
        } catch (ArrayIndexOutOfBoundsException e) {
            return e.getMessage();
        } catch (NullPointerException e) {
            return "null";
        }
    }

    // Products of double locals, and of a value and a local, short and long forms
    static double products(double w, double h) {
        double s = w * h;
        double t = s * s;
        return (w + 1) * h + (s + 1) * s + t * w;
    }

    static int mix(int a, int b) {
        return a * 2 - b + a;
    }

    // Long comparisons of each kind (lcmp then ifge, ifgt, ifle, iflt, ifeq, ifne) at the
    // edges, and long loops counting up and down
    static int compareLongs(long a, long b) {
        int mask = 0;
        if (a < b)
            mask |= 1;
        if (a <= b)
            mask |= 2;
        if (a > b)
            mask |= 4;
        if (a >= b)
            mask |= 8;
        if (a == b)
            mask |= 16;
        if (a != b)
            mask |= 32;
        return mask;
    }

    static long longLoops(long from, long to) {
        long steps = 0;
        for (long i = from; i < to; i += 3)
            steps++;
        for (long i = to; i >= from; i -= 5)
            steps += 2;
        long k = from;
        do {
            k += 7;
            steps += 4;
        } while (k < to);
        return steps;
    }

    static final class Body {
        double x;
        double mass;
        float f;
        int i;
        long l;
        char c;
        Body link;
    }

    // Fields of object locals in the fused reads: each kind from a local past the short loads,
    // short loads, a double field times the top, one field less another, and a branch joining
    // at the getfield; each site first unresolved, then resolved, then on null (either object).
    static String fields(Body p, Body q, double scale) {
        Body a = p;
        Body b = q;
        StringBuilder out = new StringBuilder();
        try {
            out.append(a.x).append(' ').append(a.i).append(' ').append(a.f).append(' ');
            out.append(a.l).append(' ').append(a.c).append(' ').append(a.link == a);
        } catch (NullPointerException e) {
            out.append("npe-a");
        }
        try {
            out.append(' ').append(p.x + q.i + p.l);
        } catch (NullPointerException e) {
            out.append(" npe-pq");
        }
        try {
            out.append(' ').append(scale * a.mass);
        } catch (NullPointerException e) {
            out.append(" npe-scale");
        }
        double partial = -1;
        try {
            partial = a.x;
            out.append(' ').append(a.x - b.x);
        } catch (NullPointerException e) {
            out.append(" npe-diff ").append(partial);
        }
        try {
            out.append(' ').append(a.mass - b.x * 2);
        } catch (NullPointerException e) {
            out.append(" npe-mass");
        }
        try {
            out.append(' ').append((scale > 0 ? a : b).i);
        } catch (NullPointerException e) {
            out.append(" npe-joined");
        }
        return out.toString();
    }

    static int fourLocals(Body w, Body x, Body y, Body z) {
        try {
            return w.i + x.i * 10 + y.i * 100 + z.i * 1000;
        } catch (NullPointerException e) {
            return -1;
        }
    }

    // Constants stored as elements, at int and long indexes, of each kind and at the bounds
    static String constants(byte[] bytes, boolean[] flags, int[] ints, int index, long at) {
        StringBuilder out = new StringBuilder();
        int i = index; // a local past the short loads
        try {
            bytes[i] = -1;
            flags[i] = true;
            ints[i] = 5;
            out.append(bytes[i]).append(flags[i]).append(ints[i]);
            bytes[(int) at] = 3;
            flags[(int) at] = false;
            ints[(int) at] = -1;
            out.append(bytes[(int) at]).append(flags[(int) at]).append(ints[(int) at]);
        } catch (RuntimeException e) {
            out.append(e.getClass().getName());
        }
        return out.toString();
    }

    // Locals set from two others, int and long, with overflow
    static String sums(int a, int b, long x, long y) {
        int sum = a + b;
        int less = a - b;
        long total = x + y;
        return sum + " " + less + " " + total;
    }

    // Element moves, dst[i] = src[j], dst[i] = src[j - k] and dst[i - j] = v, with each check in
    // its order: the source first, then the destination
    static String moves(int[] dst, int[] src, int i, int j, int k) {
        StringBuilder out = new StringBuilder();
        try {
            dst[i] = src[j];
            out.append(dst[i]).append(' ');
        } catch (RuntimeException e) {
            out.append(e.getClass().getName()).append(' ');
        }
        try {
            dst[i] = src[j - k];
            out.append(dst[i]).append(' ');
        } catch (RuntimeException e) {
            out.append(e.getClass().getName()).append(' ');
        }
        try {
            dst[i - j] = k;
            out.append(dst[i - j]);
        } catch (RuntimeException e) {
            out.append(e.getClass().getName());
        }
        return out.toString();
    }

    // Long loops tested against an int local, each way and beyond the int range
    static long widened(long from, int to) {
        long steps = 0;
        for (long i = from; i <= to; i += 3)
            steps++;
        for (long i = from; i < to; i += 5)
            steps += 2;
        for (long i = from; i > to; i -= 7)
            steps += 3;
        for (long i = from; i >= to; i -= 11)
            steps += 4;
        return steps;
    }

    public static void main(String[] args) {
        byte[] someBytes = new byte[4];
        boolean[] someFlags = new boolean[4];
        int[] someInts = new int[4];
        System.out.println(constants(someBytes, someFlags, someInts, 0, 3) + " "
            + constants(someBytes, someFlags, someInts, 3, 0x100000002L) + " "
            + constants(someBytes, someFlags, someInts, 4, 0) + " "
            + constants(someBytes, someFlags, someInts, 1, 4) + " "
            + constants(someBytes, someFlags, someInts, 1, -1L) + " "
            + constants(null, someFlags, someInts, 1, 1) + " "
            + constants(someBytes, someFlags, null, 1, 1));
        System.out.println(sums(Integer.MAX_VALUE, 1, Long.MAX_VALUE, 1) + " "
            + sums(Integer.MIN_VALUE, 1, -5, 7));
        int[] from = { 10, 20, 30, 40 };
        int[] into = new int[4];
        System.out.println(moves(into, from, 1, 3, 2) + " | " + moves(into, from, 3, 2, 1) + " | "
            + moves(into, null, 4, 0, 0) + " | " + moves(null, from, 0, 4, 0) + " | "
            + moves(into, from, 4, 1, 2) + " | " + moves(into, from, 0, 0, 1) + " | "
            + moves(null, null, 0, 0, 0) + " | " + moves(into, from, -1, -2, 5));
        System.out.println(widened(0, 100) + " " + widened(100, 0) + " " + widened(-5, -5) + " "
            + widened(0x7FFFFFF0L, Integer.MAX_VALUE) + " "
            + widened(0x80000005L, Integer.MAX_VALUE) + " "
            + widened(-0x80000010L, Integer.MIN_VALUE));

        Body p = new Body();
        p.x = 1.5;
        p.mass = -0.0;
        p.f = 2.5f;
        p.i = 7;
        p.l = 1L << 40;
        p.c = 'z';
        p.link = p;
        Body q = new Body();
        q.x = Double.NaN;
        q.mass = 1e300;
        q.i = -3;
        for (int r = 0; r < 3; r++) {
            System.out.println(fields(p, q, r - 1.0) + " | " + fields(q, p, 1e300));
            Object garbage = new long[100 + r];
            p.x += r;
            q.i += r;
        }
        System.out.println(fields(p, null, 2) + " | " + fields(null, q, 2) + " | "
            + fields(null, null, -2));
        System.out.println(fourLocals(p, q, p, q) + " " + fourLocals(q, p, q, p) + " "
            + fourLocals(p, q, null, q) + " " + fourLocals(null, q, p, q) + " "
            + fourLocals(p, q, p, null));

        long[] edges = { Long.MIN_VALUE, -0x100000000L, -1, 0, 1, 0xFFFFFFFFL, 0x100000000L,
            Long.MAX_VALUE };
        StringBuilder masks = new StringBuilder();
        for (int x = 0; x < edges.length; x++)
            for (int y = 0; y < edges.length; y++)
                masks.append(compareLongs(edges[x], edges[y])).append(' ');
        System.out.println(masks);
        System.out.println(longLoops(-100, 100) + " " + longLoops(0x7FFFFFF0L, 0x80000010L) + " "
            + longLoops(5, 5) + " " + longLoops(10, -10));

        int[] values = { 10, 20, 30 };
        int[] indexes = { 0, 2, 3, -1, Integer.MIN_VALUE, Integer.MAX_VALUE };
        for (int k = 0; k < indexes.length; k++)
            System.out.println(read(values, indexes[k]) + " " + read(null, indexes[k]));
        byte[] bytes = { -1, 127, -128 };
        for (int k = 0; k < indexes.length; k++)
            System.out.println(readByte(bytes, indexes[k]));
        System.out.println(readByte(null, 0));

        int[] a = { 1, 2, 3 };
        int[] b = { 4, 5, 6 };
        System.out.println(either(true, a, b, 1) + " " + either(false, a, b, 2));
        store(true, a, b, 0, 7);
        store(false, a, b, 0, 8);
        System.out.println(a[0] + " " + b[0] + " " + difference(10, true, 3, 4) + " "
            + difference(10, false, 3, 4));

        // Sieve over a boolean array with a long index
        int n = 5000;
        boolean[] composite = new boolean[n + 1];
        int count = 0;
        for (long i = 2; i <= n; i++) {
            if (composite[(int) i])
                continue;
            count++;
            for (long j = i + i; j <= n; j += i)
                composite[(int) j] = true;
        }
        System.out.println("primes " + count);

        // Element moves, each value read and written through locals, with garbage made between
        // so that the collector moves the arrays under the loop
        int[] perm = new int[12];
        for (int i = 0; i < perm.length; i++)
            perm[i] = i;
        long sum = 0;
        for (int round = 0; round < 200; round++) {
            Object garbage = new int[round + 1];
            for (int i = 0, k = perm.length - 1; i < k; i++, k--) {
                int t = perm[i];
                perm[i] = perm[k];
                perm[k] = t;
            }
            for (int i = 0; i < perm.length; i++)
                sum += perm[i] * (i + 1) + (garbage == null ? 1 : 0);
        }
        System.out.println("moves " + sum + " " + perm[0] + " " + perm[11]);

        // A thrown exception leaves a stack whose top was cached
        int caught = 0;
        for (int i = 0; i < 5; i++) {
            try {
                int x = values[i] + values[i + 1];
                caught += x;
            } catch (ArrayIndexOutOfBoundsException e) {
                caught += 1000;
            }
        }
        System.out.println("caught " + caught + " " + (perm[1] * 3 - n + caught) + " "
            + mix(caught, n));
        int[] to = new int[2];
        System.out.println(copy(to, 1, values, 2) + ", " + copy(to, 2, values, 0) + ", "
            + copy(to, 0, values, 3) + ", " + copy(null, 0, values, 1) + ", " + copy(to, 0, null, 1)
            + ", " + copy(null, 0, values, -1) + ", " + copy(to, -1, null, 0));
        System.out.println(products(1.5, -2.25) + " " + products(-0.0, 3) + " "
            + products(Double.NaN, 1) + " " + products(1e200, 1e200));
        System.out.println(loops(0, 0) + " " + loops(5, 9) + " " + loops(9, 5) + " " + loops(-3, 4)
            + " " + loops(4, -3));

        Cell first = new Cell();
        first.next = new Cell();
        for (int i = 0; i < 7; i++) {
            bump(first, i * 1000000000L);
            bump(nextOf(first), -i);
            Object garbage = new long[i + 1];
        }
        bump(null, 1);
        Cell second = nextOf(first);
        second.count += 5;
        System.out.println(countOf(first) + " " + countOf(null) + " " + countOf(second) + " "
            + first.total + " " + first.mean + " " + first.small + " " + second.total + " "
            + second.mean + " " + (nextOf(second) == null) + " " + (nextOf(null) == null));
    }
}
