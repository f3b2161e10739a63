package com.mivrel.media;

/** No custom sources are offered: the count is 0. */
public final class CustomSourcePlayerFactory {
    private CustomSourcePlayerFactory() {
    }

    public static native int nativeGetCount();

    public static native String nativeGetName(int index);

    public static native String nativeGetDefaultName();
}
