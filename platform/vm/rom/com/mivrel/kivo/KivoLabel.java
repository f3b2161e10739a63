package com.mivrel.kivo;

/** A line of text, such as an item's label. */
public class KivoLabel extends KivoComponent {
    public KivoLabel(int appType) {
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
