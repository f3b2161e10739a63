package javax.microedition.lcdui;

/** Posts the UI's own events to the UI event thread. */
final class UiEventHandler {
    private UiEventHandler() {
    }

    static native void nativePostMidpEvent(int type, int p1, int p2, int p3, int p4);

    static native void nativeSetUiEvent4(boolean post);

    static native void nativePostUiEvent5();

    static native void nativePostUiEvent6(int first, int second);
}
