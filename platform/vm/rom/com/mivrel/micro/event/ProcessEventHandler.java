package com.mivrel.micro.event;

/** What the process events ask of the VM itself. */
public final class ProcessEventHandler {
    private ProcessEventHandler() {
    }

    public static native void nativeTerminateVm();

    public static native void nativeSuspendVm();

    public static native void nativeResumeVm();

    public static native void nativeClearKeyQueue();
}
