package com.mivrel.media.core;

/** The media layer's MediaStreamControl natives. */
public final class MediaStreamControl {
    private MediaStreamControl() {
    }

    public static native boolean nativeIsStreamCapable(int handler);
    public static native int nativeStreamControl2(int handler, int a, int b, int c);
}
