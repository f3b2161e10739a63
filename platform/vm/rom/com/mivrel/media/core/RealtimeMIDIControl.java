package com.mivrel.media.core;

/** The media layer's RealtimeMIDIControl natives. */
public final class RealtimeMIDIControl {
    private RealtimeMIDIControl() {
    }

    public static native int nativeGetHandler();
    public static native int nativeCreate(int handler);
    public static native int nativeCheck(int a, int b);
    public static native int nativeCall15(int table, int player);
    public static native int nativeCall10(int table, int player);
}
