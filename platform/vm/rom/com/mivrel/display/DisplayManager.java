package com.mivrel.display;

import javax.microedition.midlet.MIDlet;

/** The display's view of the MIDlet state and of the handset's displays. */
public final class DisplayManager {
    private DisplayManager() {
    }

    public static void initialize() {
        nativeInitialize();
    }

    public static int getMIDletState(MIDlet midlet) {
        return nativeGetMIDletState(midlet);
    }

    static native void nativeInitialize();

    static native int nativeGetMIDletState(MIDlet midlet);

    static native void nativeSetDisplay(int display, boolean secondary);

    static native int nativeGetDisplayCount();

    static native String nativeGetDisplayName(int index);
}
