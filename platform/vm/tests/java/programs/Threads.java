
public class Threads {
    static final Object lock = new Object();
    static int turn;
    static int counter;
    static synchronized void bump() { counter++; }
    public static void main(String[] args) throws Exception {
        Thread[] players = new Thread[2];
        for (int k = 0; k < 2; k++) {
            final int me = k;
            players[k] = new Thread(new Runnable() {
                public void run() {
                    for (int i = 0; i < 5; i++) {
                        synchronized (lock) {
                            while (turn != me) {
                                try { lock.wait(); } catch (InterruptedException e) { }
                            }
                            System.out.println((me == 0 ? "ping " : "pong ") + i);
                            turn = 1 - me;
                            lock.notifyAll();
                        }
                    }
                    for (int i = 0; i < 2000; i++) bump();
                }
            });
            players[k].start();
        }
        players[0].join();
        players[1].join();
        System.out.println("counter " + counter);
        long start = System.currentTimeMillis();
        Thread.sleep(30);
        System.out.println(System.currentTimeMillis() - start >= 25 ? "slept" : "woke early");
        synchronized (lock) { lock.wait(20); }
        System.out.println("timed wait over");
        Thread sleeper = new Thread() {
            public void run() {
                try { Thread.sleep(100000); } catch (InterruptedException e) { System.out.println("interrupted"); }
            }
        };
        sleeper.start();
        Thread.sleep(5);
        sleeper.interrupt();
        sleeper.join();
        System.out.println("alive " + sleeper.isAlive());
        // A thread that ends while another holds its monitor: the end's notify still arrives
        Thread quick = new Thread() {
            public void run() { System.out.println("quick ran"); }
        };
        synchronized (quick) {
            quick.start();
            Thread.sleep(50);
            quick.wait();
        }
        System.out.println("quick alive " + quick.isAlive());
        try { lock.notify(); } catch (IllegalMonitorStateException e) { System.out.println("not owner"); }
    }
}