package com.mivrel.kivo;

/**
 * The base of the toolkit's Java peers: each object owns one toolkit component, whose handle it
 * keeps in kivoHandle (-1 when none). The first peer class of a VM run starts the toolkit.
 */
public abstract class KivoComponent {
    // Application types: which Java screen or item a component serves
    public static final int AS_LIST_IMPLICIT = 262;
    public static final int AS_LIST_EXCLUSIVE = 263;
    public static final int AS_LIST_MULTIPLE = 264;
    public static final int AS_TEXTBOX = 265;
    public static final int AS_TEXTFIELD = 266;
    public static final int AS_CHOICE_EXCLUSIVE = 261;
    public static final int AS_TITLE = 273;
    // A screen's ticker runs along its title bar
    public static final int AS_TICKER = 273;
    public static final int AS_CONFIRM = 276;
    public static final int AS_ALERT = 277;
    public static final int AS_SCREEN_SCROLLBAR = 278;

    private static final boolean STARTED = nativeInitialize();

    protected int kivoHandle = -1;

    protected KivoComponent() {
        if (!STARTED) {
            throw new OutOfMemoryError("the toolkit did not start");
        }
    }

    public final int getHandle() {
        return kivoHandle;
    }

    /** Deletes the component once: the handle is -1 afterwards, so finalize leaves it alone. */
    public final void delete() {
        int handle = kivoHandle;
        if (handle != -1) {
            kivoHandle = -1;
            deleteHandle(handle);
        }
    }

    /** The class's own delete native. */
    protected abstract void deleteHandle(int handle);

    private static native boolean nativeInitialize();

    public static native boolean nativeUIGraphicsInit();

    public static native int getPrefGlobalColor(int index);

    public static native int getGraphics();

    public static native void relayoutAll();

    public static native void setGrobalLanguageDirection(int direction);

    public native void setLocation(int x, int y);

    public native void setSize(int width, int height);

    public native int getPreferredWidthWithRespectToHeight(int height);

    public native int getPreferredHeightWithRespectToWidth(int width);

    public native void setFont(int font);

    public native void show(int graphics);

    public native void paint(int graphics);

    public native void hide();

    public native int getType();

    public native void setFocusPolicy(int policy);

    public native int getFocusPolicy();

    public native void setState(int state);

    public native int getState();

    public native void setAlignmentX(int alignment);

    public native int getX();

    public native int getY();

    public native int getWidth();

    public native int getHeight();

    public native int getPreferredWidth();

    public native int getPreferredHeight();

    public native int getMinimumWidth();

    public native int getMinimumHeight();

    public native int getInsetTop();

    public native int getInsetLeft();

    public native int getInsetRight();

    public native int getInsetBottom();

    public native void setTruncateMode(boolean truncate);

    public native int processKeyEvent(int type, int key, char character);

    public native int processPointerEvent(int type, int value, int x, int y);
}
