package com.mivrel.kivo;

/** A list whose select key chooses the focused item. */
public class KivoImplicitList extends KivoList {
    public KivoImplicitList(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
