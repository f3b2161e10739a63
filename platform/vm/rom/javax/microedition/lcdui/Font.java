package javax.microedition.lcdui;

/** A font of the port's font table, named by its record in _nId; fonts are never freed. */
public final class Font {
    public static final int FACE_SYSTEM = 0;
    public static final int FACE_MONOSPACE = 32;
    public static final int FACE_PROPORTIONAL = 64;
    public static final int STYLE_PLAIN = 0;
    public static final int STYLE_BOLD = 1;
    public static final int STYLE_ITALIC = 2;
    public static final int STYLE_UNDERLINED = 4;
    public static final int SIZE_SMALL = 8;
    public static final int SIZE_MEDIUM = 0;
    public static final int SIZE_LARGE = 16;
    public static final int FONT_STATIC_TEXT = 0;
    public static final int FONT_INPUT_TEXT = 1;

    int _nId;
    boolean isDefault;
    private static Font s_Default;

    static {
        nativeInitialize();
    }

    private Font(int id, boolean isDefault) {
        _nId = id;
        this.isDefault = isDefault;
    }

    public static Font getDefaultFont() {
        if (s_Default == null)
            s_Default = new Font(nativeGetDefaultFont(0), true);
        return s_Default;
    }

    public static Font getFont(int fontSpecifier) {
        if (fontSpecifier != FONT_STATIC_TEXT && fontSpecifier != FONT_INPUT_TEXT)
            throw new IllegalArgumentException();
        return getDefaultFont();
    }

    public static Font getFont(int face, int style, int size) {
        if (face != FACE_SYSTEM && face != FACE_MONOSPACE && face != FACE_PROPORTIONAL)
            throw new IllegalArgumentException();
        if ((style & ~(STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINED)) != 0)
            throw new IllegalArgumentException();
        if (size != SIZE_SMALL && size != SIZE_MEDIUM && size != SIZE_LARGE)
            throw new IllegalArgumentException();
        return new Font(nativeGetFont(face | style, size), false);
    }

    public int getStyle() { return nativeGetFaceStyle(_nId) & 0x0F; }
    public int getFace() { return nativeGetFaceStyle(_nId) & 0xF0; }
    public int getSize() { return nativeGetSize(_nId); }
    public boolean isPlain() { return getStyle() == STYLE_PLAIN; }
    public boolean isBold() { return (getStyle() & STYLE_BOLD) != 0; }
    public boolean isItalic() { return (getStyle() & STYLE_ITALIC) != 0; }
    public boolean isUnderlined() { return (getStyle() & STYLE_UNDERLINED) != 0; }
    public int getHeight() { return nativeGetHeight(_nId); }
    public int getBaselinePosition() { return nativeGetBaselinePosition(_nId); }

    public int stringWidth(String str) {
        if (str == null)
            throw new NullPointerException("str: null");
        return substringWidth(str, 0, str.length());
    }

    public native int charWidth(char ch);
    public native int charsWidth(char[] ch, int offset, int length);
    public native int substringWidth(String str, int offset, int len);

    private static native void nativeInitialize();
    private static native int nativeGetFont(int faceStyle, int size);
    private static native int nativeGetHeight(int font);
    private static native int nativeGetBaselinePosition(int font);
    private static native int nativeGetDefaultFont(int ignored);
    private static native int nativeGetFaceStyle(int font);
    private static native int nativeGetSize(int font);
    protected native void finalize();
    private native int nativeReturnMinusOne();
}
