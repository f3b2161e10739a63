// Monitors: synchronized methods and blocks, uncontended.
public class Sync {
    private int count;
    synchronized void bump() { count++; }
    public static void main(String[] args) {
        Sync a = new Sync();
        Object lock = new Object();
        int blocks = 0;
        for (int i = 0; i < 4000000; i++) {
            a.bump();
            synchronized (lock) { blocks += i & 1; }
        }
        System.out.println(a.count + " " + blocks);
    }
}
