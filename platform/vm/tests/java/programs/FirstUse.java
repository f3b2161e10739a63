// Classes first used while the heap is nearly full of garbage, or full of live objects, load
// once the room is made; none is lost for the run.
public class FirstUse {
    static Object junk;

    // Leaves about `room` bytes free at the top of the heap, the rest garbage: the filler is held
    // until the room is reached, so that no young collection takes it back on the way (at most
    // 8 MB, where a heap grows instead of filling)
    static void fillTo(long room) {
        Runtime runtime = Runtime.getRuntime();
        Object[] chain = null;
        long taken = 0;
        for (int i = 0; i < 4000000 && taken < (8L << 20); i++) {
            long left = runtime.freeMemory() - room;
            if (left <= 0) {
                break;
            }
            int size = (int) Math.max(16, Math.min(4096, left / 4));
            Object[] c = new Object[2];
            c[0] = chain;
            c[1] = new byte[size];
            chain = c;
            taken += size;
        }
        chain = null;
        junk = null;
    }

    static Object[] hold;

    static void fillLive() {
        try {
            while (true) { Object[] c = new Object[2]; c[0] = hold; c[1] = new int[256]; hold = c; }
        } catch (OutOfMemoryError e) { }
    }

    static class P0 { int run(int x) { for (int i = 0; i < 3; i++) x = x * 31 + i; return x; } }
    static class P1 { int run(int x) { String s = "p1:" + x; return s.length() + x; } }
    static class P2 { int run(int x) { int[] a = new int[x % 7 + 1]; return a.length * x; } }
    static class P3 { int run(int x) { return x > 3 ? x - 3 : x + 3; } }
    static class P4 { int run(int x) { StringBuffer b = new StringBuffer(); b.append(x); return b.length(); } }
    static class P5 { int run(int x) { long v = x; return (int) (v * v % 1000); } }
    static class P6 { int run(int x) { Object o = new P3(); return o.hashCode() == 0 ? 0 : x; } }
    static class P7 { int run(int x) { return new P0().run(x) ^ x; } }
    public static class ByName { public ByName() { } public String toString() { return "by name"; } }
    static class Late { int run() { return 42; } }

    static int use(int k, int x) {
        switch (k) {
        case 0: return new P0().run(x);
        case 1: return new P1().run(x);
        case 2: return new P2().run(x);
        case 3: return new P3().run(x);
        case 4: return new P4().run(x);
        case 5: return new P5().run(x);
        case 6: return new P6().run(x);
        default: return new P7().run(x);
        }
    }

    public static void main(String[] args) throws Exception {
        long[] rooms = { 200, 900, 1500, 3000, 6000, 12000, 400, 2500 };
        for (int k = 0; k < 8; k++) {
            fillTo(rooms[k]);
            try {
                System.out.println("probe " + k + ": " + use(k, k + 5));
            } catch (Throwable t) {
                System.out.println("probe " + k + " failed: " + t);
                System.out.println("probe " + k + " again: " + use(k, k + 5));
            }
        }
        fillTo(700);
        System.out.println(Class.forName("FirstUse$ByName").newInstance());
        fillTo(300);
        System.gc();
        System.out.println("collected");
        fillTo(300);
        java.util.Vector v = new java.util.Vector();
        v.addElement("vector");
        System.out.println(v.elementAt(0));
        // Full of live objects: the first use may fail, but once the heap is free it loads
        fillLive();
        int first;
        try { first = new Late().run(); } catch (Throwable t) { first = -1; }
        hold = null;
        System.out.println("late " + new Late().run() + (first == -1 || first == 42 ? "" : " wrong"));
    }
}
