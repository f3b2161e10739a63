package com.mivrel.micro.lcdui;

/** The UI's shared state: a system screen that occupies the display keeps game flushes off it. */
public final class UiStatuses {
    public static Object occupyScreenObject;

    private UiStatuses() {
    }
}
