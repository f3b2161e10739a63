package com.mivrel.media.core;

/** The natives of a player's MediaSyncController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaSyncController {
    private MediaSyncController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeSync(int table, int a, int b, int c);
    public static native int nativeSyncReset(int table, int player);
    public static native long nativeGetSyncTime(int table, int player);
}
