package com.mivrel.media.core;

/** The natives of a player's MediaFrameController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaFrameController {
    private MediaFrameController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeGetCurrentFrame(int table, int player);
    public static native long nativeFrameToTime(int table, int player, int frame);
    public static native int nativeTimeToFrame(int table, int player, long time);
}
