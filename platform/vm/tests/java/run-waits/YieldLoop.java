// A thread yields in a loop until another, yielding too, is done.
public class YieldLoop {
    static volatile boolean ready;

    public static void main(String[] args) {
        new Thread() {
            public void run() {
                for (int i = 0; i < 100000; i++)
                    Thread.yield();
                ready = true;
            }
        }.start();
        while (!ready)
            Thread.yield();
        System.out.println("ready");
    }
}
