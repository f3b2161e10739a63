package com.mivrel.kivo;

/** A vertical scroll bar. */
public class KivoScrollBar extends KivoComponent {
    public KivoScrollBar(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setPageSize(int size);

    public native void setMaxValue(int maximum);

    public native void setValue(int value);

    public native int getPageSize();

    public native int getMaxValue();

    public native int getValue();
}
