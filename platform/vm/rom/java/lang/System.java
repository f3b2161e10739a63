package java.lang;

import com.ostrel.cldc.io.ConsoleErrorStream;
import com.ostrel.cldc.io.ConsoleOutputStream;
import java.io.PrintStream;

/** Standard streams, the clock, array copies and system properties. */
public final class System {
    public static final PrintStream out = new PrintStream(new ConsoleOutputStream());
    public static final PrintStream err = new PrintStream(new ConsoleErrorStream());

    private System() {
    }

    public static native long currentTimeMillis();

    public static native void arraycopy(Object src, int srcPosition, Object dst, int dstPosition,
            int length);

    public static native int identityHashCode(Object x);

    public static String getProperty(String key) {
        if (key == null) {
            throw new NullPointerException();
        }
        if (key.length() == 0) {
            throw new IllegalArgumentException("key can't be empty");
        }
        return getProperty0(key);
    }

    /** The value of the property, or null; the core answers the CLDC defaults itself. */
    private static native String getProperty0(String key);

    public static void exit(int status) {
        Runtime.getRuntime().exit(status);
    }

    public static void gc() {
        Runtime.getRuntime().gc();
    }
}
