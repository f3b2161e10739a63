package javax.microedition.lcdui;

/** The screen's Graphics: a MIDlet draws on it between the lock and the unlock. */
final class OnScreenGraphics extends Graphics {
    OnScreenGraphics(int width, int height) {
        super(width, height);
    }

    native void nativeLockScreen();

    native void nativeUnlock(boolean flush);
}
