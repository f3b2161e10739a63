package javax.microedition.lcdui;

import com.mivrel.kivo.KivoTextBox;

/**
 * The text that a TextField or TextBox holds, with the extra check of its input: extraChkFunc
 * names a registered native check (0: none).
 */
class TextComponent {
    static {
        nativeInitialize();
    }

    int extraChkFunc;
    KivoTextBox kivoTextBox;

    /** Whether the text passes the extra check for the constraints. */
    boolean extraCheck(int constraints, String text) {
        return nativeExtraCheck(constraints, text);
    }

    private static native boolean nativeInitialize();

    private native boolean nativeExtraCheck(int constraints, String text);
}
