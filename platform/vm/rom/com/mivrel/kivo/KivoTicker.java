package com.mivrel.kivo;

/** A line of text moving across the screen. */
public class KivoTicker extends KivoComponent {
    public KivoTicker(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setText(String text);

    public native void update();
}
