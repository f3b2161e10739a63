package com.mivrel.kivo;

/** A pop-up choice: one line that opens a list. */
public class KivoPopUpList extends KivoList {
    public KivoPopUpList(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
