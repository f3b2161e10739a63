package javax.microedition.lcdui;

/** What a Display shows. The natives reach the soft keys, the key table and the screen mode. */
public abstract class Displayable {
    Displayable() {
    }

    public boolean isShown() {
        return Display.s_current == this;
    }

    public int getWidth() {
        return Canvas.nativeGetScreenWidth();
    }

    public int getHeight() {
        return Canvas.nativeGetScreenHeight();
    }

    /** A key event of the UI event thread: kind 0 pressed, 1 released, 2 repeated. */
    void keyEvent(int kind, int code) {
    }

    void showNotify() {
    }

    void hideNotify() {
    }

    /** After showNotify, once it is the current displayable: a Canvas asks for its paint. */
    void shown() {
    }

    static native boolean nativeSetFullScreenMode(boolean on);

    static native boolean nativeGetFullScreenMode();

    static native void _setSoftkeyLabel(int index, String label);

    static native void _clearSoftkeyLabels();

    static native void nativePaintSoftkey();

    static native void _setFocusState(int state);

    static native void _setScrollState(int state);

    static native void _setScrollPosition(int x, int y, int width, int height, int total);

    static native int _getSoftkeyCode(int selector);

    static native int translateKeyCode(int keyIndex);

    static native int _getPlatformKeyCode(int keyCode);

    static native int _getExtraKeyBase();

    static native void _setTickerMode(int mode);

    static native boolean _hasNativeTitle();

    static native boolean _hasNativeTicker();

    static native int[] _getCommandOrder();
}
