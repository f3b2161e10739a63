package javax.microedition.midlet;

/** Started in place of a suite's MIDlet when the suite has more than one. */
public class MidletSelector extends MIDlet {
    protected void startApp() {
        nativeSelectorShown();
    }

    protected void pauseApp() {
        nativeSelectorHidden();
    }

    protected void destroyApp(boolean unconditional) {
    }

    static native void nativeSelectorShown();

    static native void nativeSelectorHidden();

    static native void nativeSelectorResume();
}
