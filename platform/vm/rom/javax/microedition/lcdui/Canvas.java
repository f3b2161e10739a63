package javax.microedition.lcdui;

/** A low-level screen: the MIDlet's key handlers, the key table's codes and game actions. */
public abstract class Canvas extends Displayable {
    public static final int UP = 1;
    public static final int DOWN = 6;
    public static final int LEFT = 2;
    public static final int RIGHT = 5;
    public static final int FIRE = 8;
    public static final int GAME_A = 9;
    public static final int GAME_B = 10;
    public static final int GAME_C = 11;
    public static final int GAME_D = 12;
    public static final int KEY_NUM0 = 48;
    public static final int KEY_NUM1 = 49;
    public static final int KEY_NUM2 = 50;
    public static final int KEY_NUM3 = 51;
    public static final int KEY_NUM4 = 52;
    public static final int KEY_NUM5 = 53;
    public static final int KEY_NUM6 = 54;
    public static final int KEY_NUM7 = 55;
    public static final int KEY_NUM8 = 56;
    public static final int KEY_NUM9 = 57;
    public static final int KEY_STAR = 42;
    public static final int KEY_POUND = 35;

    private static boolean s_gameActionsLoaded;

    int _height;

    protected Canvas() {
        if (!s_gameActionsLoaded) {
            nativeLoadGameActions();
            s_gameActionsLoaded = true;
        }
        nativeUpdateScreenInfo();
        _height = nativeGetScreenHeight();
    }

    public int getGameAction(int keyCode) {
        int action = nativeGetGameAction(keyCode);
        if (action == -1) {
            throw new IllegalArgumentException();
        }
        return action;
    }

    public int getKeyCode(int gameAction) {
        int code = nativeGetKeyCode(gameAction);
        if (code == 0) {
            throw new IllegalArgumentException();
        }
        return code;
    }

    public String getKeyName(int keyCode) {
        String name = nativeGetKeyName(keyCode);
        if (name == null) {
            throw new IllegalArgumentException();
        }
        return name;
    }

    public void setFullScreenMode(boolean on) {
        if (nativeSetFullScreenMode(on)) {
            nativeUpdateScreenInfo();
            _height = nativeGetScreenHeight();
        }
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    void keyEvent(int kind, int code) {
        if (kind == 0) {
            keyPressed(code);
        } else if (kind == 1) {
            keyReleased(code);
        } else if (kind == 2) {
            keyRepeated(code);
        }
    }

    static native void nativeSetScreenInfo(int width, int height, int mode);

    static native int nativeGetScreenWidth();

    static native int nativeGetScreenHeight();

    static native int nativeUpdateScreenInfo();

    static native int nativeGetFullScreenWidth();

    static native int nativeGetFullScreenHeight();

    static native void nativeLoadGameActions();

    static native int nativeGetKeyCode(int gameAction);

    static native int nativeGetGameAction(int keyCode);

    static native String nativeGetKeyName(int keyCode);
}
