package com.ostrel.cldc.io.j2me;

/**
 * The running suite's right to open a protected connection: granted by its settings, or by the
 * user when its settings leave it to them; a refusal is a SecurityException before anything
 * is opened.
 */
public final class ConnectionPermission {
    private ConnectionPermission() {
    }

    public static void check(String permission, String name) {
        if (nativeCheck(permission) == 0) {
            throw new SecurityException(permission + " refused: " + name);
        }
    }

    private static native int nativeCheck(String permission);
}
