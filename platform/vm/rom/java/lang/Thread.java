package java.lang;

/**
 * A Java thread. The core keeps its own record of a started thread in vmThread and, when the
 * thread ends, clears it and notifies every waiter on this object (join waits that way).
 */
public class Thread implements Runnable {
    public static final int MIN_PRIORITY = 1;
    public static final int NORM_PRIORITY = 5;
    public static final int MAX_PRIORITY = 10;

    private int priority = NORM_PRIORITY;
    private Runnable target;
    private String name;
    private int vmThread;
    private boolean started;

    private static int threadCount;

    private static synchronized int nextThreadNumber() {
        return threadCount++;
    }

    public Thread() {
        this(null, "Thread-" + nextThreadNumber());
    }

    public Thread(String name) {
        this(null, name);
    }

    public Thread(Runnable target) {
        this(target, "Thread-" + nextThreadNumber());
    }

    public Thread(Runnable target, String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        Thread parent = currentThread();
        if (parent != null) {
            priority = parent.priority;
        }
        this.target = target;
        this.name = name;
    }

    public static native Thread currentThread();

    public static native void yield();

    public static native void sleep(long millis) throws InterruptedException;

    /** Starts the thread; IllegalThreadStateException when it was started before. */
    public native synchronized void start();

    public void run() {
        if (target != null) {
            target.run();
        }
    }

    public void interrupt() {
        interrupt0();
    }

    public final native boolean isAlive();

    public final void setPriority(int newPriority) {
        if (newPriority < MIN_PRIORITY || newPriority > MAX_PRIORITY) {
            throw new IllegalArgumentException();
        }
        priority = newPriority;
        setPriority0(newPriority);
    }

    public final int getPriority() {
        return priority;
    }

    public final String getName() {
        return name;
    }

    public static native int activeCount();

    public final synchronized void join() throws InterruptedException {
        while (isAlive()) {
            wait(0);
        }
    }

    public String toString() {
        return "Thread[" + name + "," + priority + "]";
    }

    private native void setPriority0(int newPriority);

    private native void interrupt0();
}
