package com.mivrel.media.core;

/** The natives of a player's MediaRecordController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaRecordController {
    private MediaRecordController() {
    }

    public static native int nativeGetTable(int handler);
    public static native boolean nativeCall3(int table, int player);
    public static native String nativeSetParameters(int table, int player, String[] keys, String[] values);
    public static native int nativeCall4(int table, int player);
    public static native int nativeCall7(int table, int player);
    public static native int nativeCall8(int table, int player);
    public static native int nativeCall10(int table, int player);
    public static native int nativeCall11(int table, int player);
    public static native int nativeCall13(int table, int player);
    public static native int nativeCall14(int table, int player);
    public static native int nativeCall15(int table, int player);
    public static native int nativeSetLimit(int table, int player, int value);
    public static native int nativeSetStream(int table, int player, byte[] data);
    public static native byte[] nativeGetData(int table, int player, int value);
    public static native void nativeUnlockData(byte[] data);
}
