package com.mivrel.kivo;

/** A group of check boxes: a multiple choice. */
public class KivoCheckBox extends KivoList {
    public KivoCheckBox(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
