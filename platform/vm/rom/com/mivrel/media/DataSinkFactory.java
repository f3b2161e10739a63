package com.mivrel.media;

/** No data sinks are offered: the count is 0. */
public final class DataSinkFactory {
    private DataSinkFactory() {
    }

    public static native int nativeGetCount();

    public static native String nativeGetName(int index);

    public static native String nativeGetDefaultName();
}
