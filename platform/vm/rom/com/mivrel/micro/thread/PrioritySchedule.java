package com.mivrel.micro.thread;

/** Switches of the VM's thread scheduling. */
public final class PrioritySchedule {
    private PrioritySchedule() {
    }

    public static native void disableSwitchThread();

    public static native void enableSwitchThread();

    public static native void nativeSetPriorityScheduling(boolean on);
}
