
public class Monitors {
    static Object[] locks = new Object[300];
    static int nest(int i) {
        if (i == locks.length) return i;
        synchronized (locks[i]) { return nest(i + 1); }
    }
    static int ready;
    public static void main(String[] args) throws Exception {
        for (int i = 0; i < locks.length; i++) locks[i] = new Object();
        System.out.println("nested " + nest(0));
        final Object[] waited = new Object[300];
        final boolean[] go = new boolean[waited.length];
        Thread[] threads = new Thread[waited.length];
        for (int i = 0; i < waited.length; i++) {
            waited[i] = new Object();
            final int me = i;
            threads[i] = new Thread() {
                public void run() {
                    synchronized (waited[me]) {
                        synchronized (Monitors.class) { ready++; }
                        while (!go[me]) {
                            try { waited[me].wait(); } catch (InterruptedException e) { }
                        }
                    }
                }
            };
            threads[i].start();
        }
        while (true) {
            synchronized (Monitors.class) { if (ready == waited.length) break; }
            Thread.sleep(1);
        }
        for (int i = waited.length - 1; i >= 0; i--) {
            synchronized (waited[i]) { go[i] = true; waited[i].notify(); }
        }
        for (int i = 0; i < threads.length; i++) threads[i].join();
        System.out.println("woken " + ready);
    }
}