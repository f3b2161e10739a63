package com.mivrel.media.core;

/** The natives of a player's MediaSnapshotController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaSnapshotController {
    private MediaSnapshotController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativePrepare(int table, int player);
    public static native String nativeTakeSnapshot(int table, int player, String[] keys, String[] values);
    public static native int nativeCall6(int table, int player);
    public static native byte[] nativeGetSnapshot(int table, int player);
    public static native int nativeCall5(int table, int player);
    public static native int nativeCall2(int table, int a);
}
