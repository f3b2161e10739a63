package com.mivrel.media.core;

/** The natives of a player's MediaMIDIController: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaMIDIController {
    private MediaMIDIController() {
    }

    public static native int nativeGetTable(int handler);
    public static native boolean nativeCall0(int table, int player);
    public static native int nativeCall1(int table, int player, int value);
    public static native int nativeGetPair(int table, int player, int value, int[] out);
    public static native int nativeCall2(int table, int a, int b, int c);
    public static native int nativeCall4(int table, int a, int b, int c, int d);
    public static native int nativeCall5(int table, int a, int b, int c, int d);
    public static native int nativeSendData(int table, int player, byte[] data, int a, int b);
    public static native int[] nativeGetList7(int table, int player, boolean flag);
    public static native int[] nativeGetList9(int table, int player, int value);
    public static native String nativeGetText11(int table, int player, int a, int b);
    public static native String nativeGetText12(int table, int player, int a, int b, int c);
}
