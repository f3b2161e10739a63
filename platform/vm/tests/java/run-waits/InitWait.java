// The main thread uses a class, and then a subclass of another, while a second thread runs
// their slow initialisers.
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

    static class SlowBase {
        static int base;
        static {
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
            }
            base = 5;
        }
    }

    static class Derived extends SlowBase {
        static int value = base + 1;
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
        // The second thread initialises the superclass; the main thread then needs the subclass
        other = new Thread() {
            public void run() {
                seen = SlowBase.base;
            }
        };
        other.start();
        Thread.sleep(30);
        mine = Derived.value;
        other.join();
        System.out.println("main " + mine + " other " + seen);
    }
}
