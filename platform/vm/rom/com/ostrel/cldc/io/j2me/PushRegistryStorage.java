package com.ostrel.cldc.io.j2me;

/**
 * The push registry of the suite store, as the suite's registrations and alarms reach it. The
 * port answers 0 for success and its own negative codes otherwise.
 */
public final class PushRegistryStorage {
    private PushRegistryStorage() {
    }

    public static int registerConnection(String suite, String vendor, String connection,
            String midlet, String filter) {
        return nativeRegisterConnection(suite, vendor, connection, midlet, filter);
    }

    public static int unregisterConnection(String connection) {
        return nativeUnregisterConnection(connection);
    }

    /** The previous alarm's time, 0 when there was none or on error (in error.error). */
    public static long registerAlarm(String suite, String vendor, String midlet, long time,
            PushNativeError error) {
        return nativeRegisterAlarm(suite, vendor, midlet, time, error);
    }

    /** The suite's connections (only those with waiting messages when pendingOnly). */
    public static synchronized String[] listConnections(String suite, String vendor,
            boolean pendingOnly) {
        int count = nativeListConnections(suite, vendor, pendingOnly);
        if (count < 0) {
            nativeClearConnections();
            return null;
        }
        String[] names = new String[count];
        for (int i = 0; i < count; ++i) {
            names[i] = nativeNextConnection();
        }
        nativeClearConnections();
        return names;
    }

    /** The running suite's attribute, null when absent. */
    public static native String getAppProperty(String key);

    private static native int nativeRegisterConnection(String suite, String vendor,
            String connection, String midlet, String filter);

    private static native int nativeUnregisterConnection(String connection);

    private static native long nativeRegisterAlarm(String suite, String vendor, String midlet,
            long time, PushNativeError error);

    private static native int nativeListConnections(String suite, String vendor,
            boolean pendingOnly);

    private static native String nativeNextConnection();

    private static native void nativeClearConnections();
}
