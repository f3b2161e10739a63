package com.mivrel.media;

/** The media handlers the port registered, by name. */
public abstract class AbstractHandler {
    public static String[] handlerNames() {
        String[] names = new String[nativeGetHandlerCount()];
        nativeGetHandlerNames(names);
        return names;
    }

    public static native int nativeGetHandlerCount();

    public static native void nativeGetHandlerNames(String[] names);
}
