package com.mivrel.kivo;

/** A date, a time or both, edited by the native date editor. */
public class KivoDateField extends KivoComponent {
    public KivoDateField(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setInputMode(int mode);

    public native int getInputMode();

    public native boolean isValid();

    public native int getYear();

    public native void invalidate();

    public native void setTime(int year, byte month, byte day, byte hour, byte minute);

    public native byte getMonth();

    public native byte getDay();

    public native byte getHour();

    public native byte getMinute();

    public native void setTitle(String title);
}
