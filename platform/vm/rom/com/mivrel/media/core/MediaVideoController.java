package com.mivrel.media.core;

/** The natives of a player's MediaVideoController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaVideoController {
    private MediaVideoController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeCall0(int table, int player);
    public static native int nativeSetBounds(int table, int player, int x, int y, int width, int height, int e, int f);
    public static native int nativeCall2(int table, int a, int b, int c);
    public static native int nativeCall3(int table, int player);
    public static native int nativeStartUpdate(int table, int player);
    public static native int nativeCall5(int table, int player);
}
