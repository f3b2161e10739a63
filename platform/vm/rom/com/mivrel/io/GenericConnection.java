package com.mivrel.io;

/** The registry of connection protocols and the classes that implement them. */
public final class GenericConnection {
    private GenericConnection() {
    }

    /** The class name registered for the protocol, null when none. */
    public static String getProtocolClassName(String protocol) {
        if (protocol == null) {
            throw new NullPointerException();
        }
        return nativeGetProtocolName(protocol);
    }

    /** False when the protocol is registered already or the registry is full. */
    public static boolean setProtocolClassName(String protocol, String className) {
        if (protocol == null || className == null) {
            throw new NullPointerException();
        }
        return nativeSetProtocolName(protocol, className);
    }

    private static native String nativeGetProtocolName(String protocol);

    private static native boolean nativeSetProtocolName(String protocol, String className);
}
