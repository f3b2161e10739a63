// The main thread uses a class while another thread runs its slow initialiser.
public class InitWait {
    static class Slow {
        static int value;
        static {
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
            }
            value = 7;
        }
    }

    static int seen;

    public static void main(String[] args) throws InterruptedException {
        Thread other = new Thread() {
            public void run() {
                seen = Slow.value;
            }
        };
        other.start();
        Thread.sleep(30);
        int mine = Slow.value;
        other.join();
        System.out.println("main " + mine + " other " + seen);
    }
}
