package com.mivrel.kivo;

/** A bar of a value between 0 and its maximum, or a busy indicator. */
public class KivoGauge extends KivoComponent {
    public KivoGauge(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setMode(int mode);

    public native void setValue(int value);

    public native void setMaxValue(int maximum);

    public native int getMode();

    public native int getValue();

    public native int getMaxValue();

    public native void increment(int step);

    public native void decrement(int step);

    public native void idle(int step);
}
