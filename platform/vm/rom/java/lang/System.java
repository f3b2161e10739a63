package java.lang;

import com.ostrel.cldc.io.ConsoleOutputStream;
import java.io.PrintStream;

/** Standard streams, the clock, array copies and system properties. */
public final class System {
    public static final PrintStream out = new PrintStream(new ConsoleOutputStream());
    public static final PrintStream err = new PrintStream(new ConsoleOutputStream(true));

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
        if (needsMedia(key) && !hasMedia()) {
            return null;
        }
        return getProperty0(key);
    }

    // The properties that announce the multimedia API, which JTWI requires as well: none of
    // them is given while the API's classes are absent, so a MIDlet that checks them first
    // does not go on to fail loading them
    private static final String[] MEDIA_PROPERTIES = { "microedition.media.version",
            "supports.mixing", "supports.audio.capture", "supports.video.capture",
            "supports.recording", "audio.encodings", "video.encodings", "video.snapshot.encodings",
            "streamable.contents", "microedition.jtwi.version" };
    private static int s_media; // 0 not yet looked for, 1 present, -1 absent

    private static boolean needsMedia(String key) {
        for (int i = 0; i < MEDIA_PROPERTIES.length; i++) {
            if (MEDIA_PROPERTIES[i].equals(key)) {
                return true;
            }
        }
        return false;
    }

    private static boolean hasMedia() {
        if (s_media == 0) {
            try {
                Class.forName("javax.microedition.media.Manager");
                s_media = 1;
            } catch (Throwable e) {
                s_media = -1;
            }
        }
        return s_media > 0;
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
