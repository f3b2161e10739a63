package com.mivrel.util;

/** The handset's screen and device values as the system properties report them. */
public final class SystemProperties {
    static {
        nativeInitialize();
    }

    private SystemProperties() {
    }

    private static native void nativeInitialize();

    public static native int getScreenWidth();

    public static native int getScreenHeight();

    public static native boolean isColor();

    public static native int getNumColors();

    public static native boolean hasRepeatEvents();

    public static native boolean hasPointerEvents();

    public static native boolean hasPointerMotionEvents();

    /** 0 full screen, 2 normal. */
    public static native int getLayoutMode();

    public static native int getFullScreenWidth();

    public static native int getFullScreenHeight();

    public static native String getDeviceName();

    public static native String getDeviceVendor();

    public static native String getDeviceText(int index);

    public static native int getDeviceNumber();

    public static native int getDeviceVersion();

    public static native String getOwnerName();

    public static native String getOwnerNumber();

    public static native String getOwnerMail();
}
