package com.mivrel.kivo;

/** A button of text or an image. */
public class KivoButton extends KivoComponent {
    public KivoButton(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setText(String text);

    public native void setImage(int image);

    public native void setOffScreen(int surface);

    public native boolean isPressed();

    public native void setPressed(boolean pressed);
}
