package com.mivrel.security.midp20;

import com.mivrel.security.UserConfirmDialog;

/** The confirmation dialog over the toolkit's dialog component. */
public final class UserConfirmDialogImpl extends UserConfirmDialog {
    public static native void nativeExitVm();

    public static native int nativeGetLeftKeyPosition();

    public static native int nativeGetRightKeyPosition();

    public static native int[] nativeGetOrderTable();

    public static native void nativeRespond(int component, int unused, int kind, int param1,
            int param2, int param3, int param4, int eventId, int response);

    public static native void nativeLockScreen();

    public static native void nativeUnlockScreen();

    public static native void nativePostCancelEvent();

    public static native void nativePostShowNotify();

    public static native void nativePostHideNotify();

    public static native void nativeClearRect(int graphics, int x, int y, int width, int height);

    public static native boolean nativeSetFullScreenMode(boolean on);

    public static native boolean nativeIsFullScreenMode();

    public static native boolean nativeIsTrustedSuite();
}
