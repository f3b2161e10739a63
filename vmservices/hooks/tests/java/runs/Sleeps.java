public class Sleeps {
    public static void main(String[] a) throws InterruptedException {
        if (a[0].equals("wait")) {
            Object lock = new Object();
            synchronized (lock) { lock.wait(); }
        }
        Thread.sleep(1000000);
    }
}
