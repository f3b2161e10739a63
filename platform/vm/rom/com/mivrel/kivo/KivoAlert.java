package com.mivrel.kivo;

/** An alert: a title, an image, a message and an indicator. */
public class KivoAlert extends KivoComponent {
    public KivoAlert(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setAlertType(int type);

    public native int getAlertType();

    public native void setTitle(String title);

    public native void setMessage(String message);

    public native void setImage(int image);

    public native void setOffScreen(int surface);

    public native void setTicker(KivoTicker ticker);

    public native void setIndicator(KivoGauge gauge);

    public native int getViewPortWidth();

    public native int getViewPortHeight();

    public native int getClientWidth();

    public native int getClientHeight();

    public native int getViewX();

    public native int getViewY();
}
