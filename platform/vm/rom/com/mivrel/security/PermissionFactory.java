package com.mivrel.security;

/** The permissions of the running suite's protection domain, by index. */
public final class PermissionFactory {
    static {
        nativeInitialize();
    }

    private PermissionFactory() {
    }

    /** The index of the permission of that name, -1 when the domain has none of it. */
    public static int indexOf(String name) {
        int count = nativeGetNumPermissions();
        for (int i = 0; i < count; ++i) {
            if (nativeGetPermissionName(i).equals(name)) {
                return i;
            }
        }
        return -1;
    }

    public static native int nativeGetNumPermissions();

    public static native String nativeGetPermissionName(int index);

    private static native void nativeInitialize();
}
