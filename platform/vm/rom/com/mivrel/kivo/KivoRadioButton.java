package com.mivrel.kivo;

/** A group of radio buttons: an exclusive choice. */
public class KivoRadioButton extends KivoList {
    public KivoRadioButton(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
