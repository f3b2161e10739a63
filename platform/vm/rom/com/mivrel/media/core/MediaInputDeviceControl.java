package com.mivrel.media.core;

/** The natives of a player's MediaInputDeviceControl: a table id from nativeGetTable, then calls with the player id; a missing table answers -1, false or null. */
public final class MediaInputDeviceControl {
    private MediaInputDeviceControl() {
    }

    public static native int nativeCall9(int table, int player);
}
