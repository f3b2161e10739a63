package com.mivrel.security.midp20;

/** The permissions the running suite declares in its descriptor and manifest. */
public final class DeclaredPermissions {
    private DeclaredPermissions() {
    }

    /** Whether the suite declares the permission in MIDlet-Permissions or -Opt. */
    public static boolean declares(String name) {
        return listed(nativeGetAppProperty("MIDlet-Permissions"), name)
                || listed(nativeGetAppProperty("MIDlet-Permissions-Opt"), name);
    }

    private static boolean listed(String list, String name) {
        if (list == null) {
            return false;
        }
        int start = 0;
        while (start <= list.length()) {
            int comma = list.indexOf(',', start);
            int end = comma < 0 ? list.length() : comma;
            if (list.substring(start, end).trim().equals(name)) {
                return true;
            }
            start = end + 1;
        }
        return false;
    }

    public static native String nativeGetAppProperty(String key);

    public static native boolean nativeIsTrusted();
}
