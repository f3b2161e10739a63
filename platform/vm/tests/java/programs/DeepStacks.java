
public class DeepStacks {
    static int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1); }
    static int unbounded(int n) { return unbounded(n + 1) + 1; }
    static synchronized int lockedForever(int n) { return lockedForever(n + 1); }
    public static void main(String[] args) throws Exception {
        System.out.println(depth(10000));
        Thread other = new Thread() {
            public void run() {
                System.out.println("other " + depth(10000));
                try { unbounded(0); } catch (Error e) { System.out.println("other overflow"); }
            }
        };
        other.start();
        other.join();
        try { unbounded(0); } catch (Error e) { System.out.println("overflow"); }
        try { lockedForever(0); } catch (Error e) { System.out.println("overflow with monitors"); }
        System.out.println(depth(100));
    }
}