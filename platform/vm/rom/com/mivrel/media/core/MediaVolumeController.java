package com.mivrel.media.core;

/** The natives of a player's MediaVolumeController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaVolumeController {
    private MediaVolumeController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeSetLevel(int table, int player, int level);
    public static native int nativeGetLevel(int table, int player);
}
