package com.mivrel.media.core;

/** The natives of a player's MediaUserController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaUserController {
    private MediaUserController() {
    }

    public static native int nativeGetTable(int handler);
    public static native int nativeCallWithValues2(int table, int a, int b, int c, int[] values);
    public static native int nativeFillValues3(int table, int a, int b, int c, int[] values);
    public static native String nativeGetText5(int table, int a, int b, int c);
    public static native int nativeSetText4(int table, int a, int b, int c, String text);
}
