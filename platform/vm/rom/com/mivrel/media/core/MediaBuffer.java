package com.mivrel.media.core;

/**
 * A player's data in a Java array. While a player holds the data the array stays pinned
 * (lockCount 1); unlock, or the finalizer, releases the pin.
 */
public class MediaBuffer {
    int mediaType;
    int extraDataID;
    byte[] data;
    int lockCount;

    static {
        nativeInitialize();
    }

    public MediaBuffer(int mediaType, byte[] data) {
        this.mediaType = mediaType;
        this.data = data;
    }

    public final byte[] getData() {
        return data;
    }

    /** Pins the data once, however often it is called. */
    public final synchronized void lock() {
        if (lockCount == 0 && data != null) {
            nativeLockData(data);
            lockCount = 1;
        }
    }

    public final synchronized void unlock() {
        if (lockCount > 0) {
            nativeUnlockData(data);
            lockCount = 0;
        }
    }

    public final int getLockCount() {
        return lockCount;
    }

    protected native void finalize();

    public static native void nativeInitialize();

    public static native int nativeGetMediaSize(int handler, int player, int[] size);

    public static native long nativeGetDuration(int handler, int player);

    public static native int nativeCheckOpen(int handler, byte[] data);

    public static native int nativeCheck(int handler, int player, int[] value);

    public static native boolean nativeHasMetaData(int handler);

    public static native int nativeCall5(int table, int a);

    public static native void nativeLockData(byte[] data);

    public static native void nativeUnlockData(byte[] data);
}
