package com.mivrel.kivo;

/** The menu of a displayable's commands: one item a command, chosen by the index Java gave it. */
public class KivoCommandMenu extends KivoList {
    public KivoCommandMenu(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
