
public class ManyThreads {
    static final Object latch = new Object();
    static boolean open;
    static int started, finished;
    public static void main(String[] args) throws Exception {
        Thread[] threads = new Thread[500];
        for (int i = 0; i < threads.length; i++) {
            threads[i] = new Thread() {
                public void run() {
                    synchronized (latch) {
                        started++;
                        latch.notifyAll();
                        while (!open) {
                            try { latch.wait(); } catch (InterruptedException e) { }
                        }
                        finished++;
                    }
                }
            };
            threads[i].start();
        }
        synchronized (latch) {
            while (started < threads.length) latch.wait();
            System.out.println("all alive " + started);
            open = true;
            latch.notifyAll();
        }
        for (int i = 0; i < threads.length; i++) threads[i].join();
        System.out.println("finished " + finished);
        Thread once = new Thread() { public void run() { System.out.println("ran"); } };
        once.start();
        once.join();
        try { once.start(); System.out.println("ran twice"); }
        catch (IllegalThreadStateException e) { System.out.println("no second start"); }
        Thread sleeper = new Thread() {
            public void run() { try { Thread.sleep(20); } catch (InterruptedException e) { } }
        };
        sleeper.start();
        try { sleeper.start(); } catch (IllegalThreadStateException e) { System.out.println("no start while alive"); }
        sleeper.join();
    }
}