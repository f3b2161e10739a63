package javax.microedition.lcdui;

/** The high-level displayables. */
public abstract class Screen extends Displayable {
    Screen() {
    }

    static native void nativeExit();
}
