package com.ostrel.cldc.midp.midlet;

/** Which of the suite's MIDlets run, by name, for the host. */
public class MIDletRunningManager {
    public static native void nativeSetMIDletNames(String[] names);

    public static native void nativeSetMIDletRunning(String name, boolean running);

    protected native void finalize();
}
