package com.mivrel.util;

/** The VM's levelled log, at info level. */
public final class SystemLog {
    private SystemLog() {
    }

    public static native void print(String text);

    public static native void println(String text);
}
