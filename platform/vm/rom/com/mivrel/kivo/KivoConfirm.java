package com.mivrel.kivo;

/** The permission confirmation dialog. */
public class KivoConfirm extends KivoComponent {
    // Whether a dialog covers the screen: the displayables under it do not paint
    private static boolean s_shown;

    public static boolean isShown() {
        return s_shown;
    }

    public static void setShown(boolean shown) {
        s_shown = shown;
    }

    public KivoConfirm(int appType) {
        kivoHandle = nativeCreate(appType);
    }

    protected void deleteHandle(int handle) {
        nativeDelete(handle);
    }

    private static native int nativeCreate(int appType);

    private static native void nativeDelete(int handle);

    protected native void finalize();

    public native void setMessage(String message);

    public native void setTextOk(String text);

    public native void setTextCancel(String text);

    public native void setTitle(String title);

    public native void setPermissionIndex(int index);

    public native void setInitialInteractionMode(int mode);

    public native void setOkKeyPos(int position);

    public native void setCancelKeyPos(int position);

    public native void setDialogType(int type);

    public native void setBackgroundColor(int argb);

    public native void setForegroundColor(int argb);

    public native void setInteractionModes(int modes);

    public native void setTextChoices(boolean keepModes, String c1, String c2, String c3, String c4,
            String c5, String c6);

    public native void setTextExclusiveChoices(String a, String b);

    public static native void setClientInsets(int top, int left, int right, int bottom);

    public static native void setScrollBarShowMode(int mode);

    public static native void setScrollbarVPos(int position);

    public static native void setNativeDialogEvtHandler();

    public static native void paintToRealScreen(int graphics, int component);
}
