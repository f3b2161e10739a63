package com.mivrel.util;

/**
 * Guards for methods that serve only the system's own classes: each throws SecurityException
 * unless the class that called the guarded method lies in a trusted package, or in one of the
 * named packages.
 */
public final class Secure {
    private Secure() {
    }

    public static native void checkPackage();

    public static native void checkPackage(String packageName);

    public static native void checkPackage(String[] packageNames);
}
