package com.mivrel.media.core;

/** The natives of a player's MediaEventController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaEventController {
    private MediaEventController() {
    }

    public static native int nativeGetTable(int handler);
    public static native String nativeGetText0(int table, int player, int index);
    public static native String nativeGetText1(int table, int player, int index);
    public static native String nativeGetText4(int table, int player, int index);
    public static native int nativeCall2(int table, int player, int value);
    public static native int nativeCall3(int table, int player, int value);
}
