package com.mivrel.media.core;

/** The natives of a player's MediaStopController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaStopController {
    private MediaStopController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeSetStopTime(int table, int player, long time);
    public static native long nativeGetStopTime(int table, int player);
}
