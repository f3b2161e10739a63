package com.mivrel.media.core;

/** A Java input stream feeding a player through the type's input-stream control. */
public class MediaInputstream extends MediaBuffer {
    int inputstreamID;
    int inputstreamControlID;

    static {
        nativeInitialize();
    }

    public MediaInputstream(int mediaType, int control) {
        super(mediaType, null);
        this.inputstreamControlID = control;
    }

    protected native void finalize();

    public static native void nativeInitialize();

    public static native int nativeRegister();

    public static native int nativeGetInputstreamControl(int handler);

    public static native int nativeFeed(int table, byte[] data, int length, boolean flag);

    public static native int nativeFeedAlternate(int table, byte[] data, int length, boolean flag);

    public static native void nativeLockData(byte[] data);

    public static native void nativeUnlockData(byte[] data);

    public static native int nativeCall2(int table, int a);
}
