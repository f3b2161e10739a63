package javax.microedition.lcdui;

/** The drawing state of the toolkit's components: their context, clip and origin. */
final class UIGraphics {
    int _nId;
    int _nClipX;
    int _nClipY;
    int _nClipW;
    int _nClipH;
    int _nOriginOffsetX;
    int _nOriginOffsetY;

    static {
        nativeInitialize();
    }

    private UIGraphics() {
    }

    private static native int nativeInitialize();
}
