package java.lang;

/** The running virtual machine. */
public class Runtime {
    private static final Runtime currentRuntime = new Runtime();

    private Runtime() {
    }

    public static Runtime getRuntime() {
        return currentRuntime;
    }

    public native void exit(int status);

    public native long freeMemory();

    public native long totalMemory();

    public native void gc();
}
