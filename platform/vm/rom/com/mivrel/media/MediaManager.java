package com.mivrel.media;

import com.mivrel.media.core.MediaType;

/** What the media layer supports: protocols, and the record, snapshot and device queries. */
public final class MediaManager {
    static {
        nativeInitialize();
    }

    private MediaManager() {
    }

    public static String[] protocols() {
        String[] names = new String[nativeGetProtocolCount()];
        for (int i = 0; i < names.length; i++) {
            names[i] = nativeGetProtocol(i);
        }
        return names;
    }

    public static native void nativeInitialize();

    public static native int nativeGetProtocolCount();

    public static native String nativeGetProtocol(int index);

    public static native int nativeGetRecordTypeCount(MediaType type);

    public static native String nativeGetRecordType(MediaType type, int index);

    public static native int nativeGetSnapshotTypeCount(MediaType type);

    public static native String nativeGetSnapshotType(MediaType type, int index);

    public static native String nativeGetDeviceName(MediaType type);

    public static native boolean nativeGetFlag();
}
