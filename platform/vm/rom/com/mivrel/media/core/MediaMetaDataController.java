package com.mivrel.media.core;

/** The natives of a player's MediaMetaDataController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaMetaDataController {
    private MediaMetaDataController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeCall0(int table, int player);
    public static native String nativeGetText1(int table, int player, int index);
    public static native String nativeGetText2(int table, int player, int index);
}
