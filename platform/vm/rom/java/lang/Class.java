package java.lang;

import java.io.ByteArrayInputStream;
import java.io.InputStream;

/** A loaded class or interface; its record belongs to the core. */
public final class Class {
    private Class() {
    }

    public static native Class forName(String className) throws ClassNotFoundException;

    public native Object newInstance() throws InstantiationException, IllegalAccessException;

    public native boolean isInstance(Object obj);

    public native boolean isAssignableFrom(Class cls);

    public native boolean isInterface();

    public native boolean isArray();

    /** The name in dot form, as forName takes it. */
    public native String getName();

    public String toString() {
        return (isInterface() ? "interface " : "class ") + getName();
    }

    /**
     * A resource of the application JAR. A name starting with '/' is absolute; any other name
     * is taken relative to this class's package.
     */
    public InputStream getResourceAsStream(String name) {
        if (name.length() > 0 && name.charAt(0) == '/') {
            name = name.substring(1);
        } else {
            String className = getName();
            int dot = className.lastIndexOf('.');
            if (dot >= 0) {
                name = className.substring(0, dot + 1).replace('.', '/') + name;
            }
        }
        byte[] bytes = getResourceBytes(name);
        return bytes == null ? null : new ByteArrayInputStream(bytes);
    }

    /** The whole entry of "/app.jar" named by an absolute path without '/', or null. */
    private static native byte[] getResourceBytes(String path);
}
