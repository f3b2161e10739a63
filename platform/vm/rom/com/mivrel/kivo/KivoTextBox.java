package com.mivrel.kivo;

/** The text editor of a TextBox or TextField, its text held by the toolkit. */
public class KivoTextBox extends KivoTextInput {
    public KivoTextBox(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();
}
