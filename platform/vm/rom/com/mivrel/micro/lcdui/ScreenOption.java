package com.mivrel.micro.lcdui;

/** The options of a high-level screen. */
public final class ScreenOption {
    private ScreenOption() {
    }

    static native void nativeExit();

    static native boolean nativeIsMenuShown();
}
