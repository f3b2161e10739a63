package com.mivrel.media.core;

/** The media layer's MediaInputDevice natives. */
public final class MediaInputDevice {
    private MediaInputDevice() {
    }

    public static native boolean nativeIsAvailable();
    public static native String nativeGetDeviceName(int handler);
    public static native int nativeSetParameters(int handler, String[] keys, String[] values);
    public static native int nativeCall2(int handler);
    public static native int nativeCall3(int handler);
    public static native String nativeGetDefaultType(int handler);
}
