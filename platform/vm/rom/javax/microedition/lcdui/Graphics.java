package javax.microedition.lcdui;

/**
 * Draws into the virtual screen or a mutable image through a graphics context of the port.
 * The state MIDP defines lives in the int fields below, whose order the natives' shortcuts
 * rely on; the natives keep the context in step with them.
 */
public class Graphics {
    public static final int HCENTER = 1;
    public static final int VCENTER = 2;
    public static final int LEFT = 4;
    public static final int RIGHT = 8;
    public static final int TOP = 16;
    public static final int BOTTOM = 32;
    public static final int BASELINE = 64;
    public static final int SOLID = 0;
    public static final int DOTTED = 1;

    int WIDTH;
    int HEIGHT;
    int _nOriginOffsetX;
    int _nOriginOffsetY;
    int _nClipX;
    int _nClipY;
    int _nClipW;
    int _nClipH;
    int _nUpperClipX;
    int _nUpperClipY;
    int _nUpperClipW;
    int _nUpperClipH;
    int _nRGB;
    int _nIdScreen;
    int _nId;
    private Font m_Font;
    private Image m_Target; // a mutable image's surface must outlive the context drawing into it

    static {
        nativeInitialize();
    }

    /** A Graphics on the virtual screen of the given size. */
    Graphics(int width, int height) {
        this(null, 0, width, height);
    }

    /** A Graphics on a mutable image's surface. */
    Graphics(Image target, int surface, int width, int height) {
        m_Target = target;
        _nIdScreen = surface;
        WIDTH = width;
        HEIGHT = height;
        _nId = nativeCreateContext(surface);
        reset();
    }

    /** Back to the state of a new Graphics: no translation, the whole surface, black. */
    void reset() {
        m_Font = Font.getDefaultFont();
        nativeReset(WIDTH, HEIGHT, m_Font._nId);
        setColor(0);
    }

    public int getTranslateX() { return _nOriginOffsetX; }
    public int getTranslateY() { return _nOriginOffsetY; }
    public int getClipX() { return _nClipX; }
    public int getClipY() { return _nClipY; }
    public int getClipWidth() { return _nClipW; }
    public int getClipHeight() { return _nClipH; }
    public int getColor() { return _nRGB; }
    public int getRedComponent() { return (_nRGB >> 16) & 0xFF; }
    public int getGreenComponent() { return (_nRGB >> 8) & 0xFF; }
    public int getBlueComponent() { return _nRGB & 0xFF; }

    public Font getFont() { return m_Font; }

    public void setFont(Font font) {
        m_Font = font == null ? Font.getDefaultFont() : font;
        nativeSetFont(m_Font._nId);
    }

    private static native void nativeInitialize();
    private static native int nativeCreateContext(int surface);
    protected native void finalize();
    private native void nativeReset(int width, int height, int font);
    private native void nativeSetFont(int font);
    private native int nativeReturnMinusOne();

    public native void setColor(int rgb);
    public native void setColor(int red, int green, int blue);
    public native void setGrayScale(int value);
    public native int getGrayScale();
    public native int getDisplayColor(int color);
    public native void setStrokeStyle(int style);
    public native int getStrokeStyle();
    public native void translate(int x, int y);
    native void setOrigin(int x, int y);
    public native void setClip(int x, int y, int width, int height);
    public native void clipRect(int x, int y, int width, int height);
    native void setUpperClip(int x, int y, int width, int height);
    native void clearRect();

    public native void drawLine(int x1, int y1, int x2, int y2);
    public native void drawRect(int x, int y, int width, int height);
    public native void fillRect(int x, int y, int width, int height);
    public native void drawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    public native void fillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    public native void drawArc(int x, int y, int width, int height, int startAngle, int arcAngle);
    public native void fillArc(int x, int y, int width, int height, int startAngle, int arcAngle);
    public native void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3);
    public native void drawString(String str, int x, int y, int anchor);
    public native void drawSubstring(String str, int offset, int len, int x, int y, int anchor);
    public native void drawChar(char character, int x, int y, int anchor);
    public native void drawChars(char[] data, int offset, int length, int x, int y, int anchor);
    public native void drawImage(Image img, int x, int y, int anchor);
    public native void drawRegion(Image src, int xSrc, int ySrc, int width, int height,
        int transform, int xDest, int yDest, int anchor);
    public native void copyArea(int xSrc, int ySrc, int width, int height, int xDest, int yDest,
        int anchor);
    public native void drawRGB(int[] rgbData, int offset, int scanlength, int x, int y,
        int width, int height, boolean processAlpha);
}
