package com.mivrel.kivo;

/** The title bar of a screen. */
public class KivoTitle extends KivoComponent {
    public KivoTitle(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setText(String text);
}
