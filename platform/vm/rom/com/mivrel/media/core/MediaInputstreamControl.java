package com.mivrel.media.core;

/** The media layer's MediaInputstreamControl natives. */
public final class MediaInputstreamControl {
    private MediaInputstreamControl() {
    }

    public static native int nativeRead(int id, int table, byte[] data, int a, int b, boolean flag);
    public static native void nativeNotify(int id, int table, int value);
}
