package com.mivrel.media.core;

/**
 * A request of the media layer for input-stream data. nativeSetBuffer hands the array's
 * elements to the media layer: pin the array with nativeLockData first, and keep it pinned
 * while the request is open.
 */
public final class MediaInputstreamRequest {
    private MediaInputstreamRequest() {
    }

    public static native int nativeGetValue1(int request);

    public static native int nativeGetValue2(int request);

    public static native int nativeGetBuffer(int request);

    public static native int nativeSetBuffer(int request, byte[] data);

    public static native void nativeSetValue3(int request, int value);

    public static native void nativeSetValue4(int request, int value);

    public static native void nativeLockData(byte[] data);

    public static native void nativeUnlockData(byte[] data);
}
