package com.mivrel.security;

/** The question put to the user for a permission; its implementation is named by the natives. */
public abstract class UserConfirmDialog {
    /** The kinds of the MIDlet call a permission check is made under. */
    public static final int CALLER_NONE = 0;
    public static final int CALLER_START_APP = 2;
    public static final int CALLER_PAUSE_APP = 3;
    public static final int CALLER_DESTROY_APP = 4;

    public static native String nativeGetImplClassName();

    public static native void nativeBeginModal();

    public static native void nativeEndModal();

    public static native boolean nativeIsStateChanging(int bits);

    public static native int nativeGetStateBits();

    public static native void nativePauseIfRequested();

    public static native int nativeGetCallerKind();

    public static native void nativeInterrupted();
}
