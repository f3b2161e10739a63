package javax.microedition.lcdui.game;

import com.mivrel.micro.lcdui.SuppressedGameKeys;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

/** A Canvas with an offscreen buffer of the full screen's size and polled key states. */
public abstract class GameCanvas extends Canvas {
    public static final int UP_PRESSED = 1 << Canvas.UP;
    public static final int DOWN_PRESSED = 1 << Canvas.DOWN;
    public static final int LEFT_PRESSED = 1 << Canvas.LEFT;
    public static final int RIGHT_PRESSED = 1 << Canvas.RIGHT;
    public static final int FIRE_PRESSED = 1 << Canvas.FIRE;
    public static final int GAME_A_PRESSED = 1 << Canvas.GAME_A;
    public static final int GAME_B_PRESSED = 1 << Canvas.GAME_B;
    public static final int GAME_C_PRESSED = 1 << Canvas.GAME_C;
    public static final int GAME_D_PRESSED = 1 << Canvas.GAME_D;

    int m_GfxContextID;
    boolean m_bSuppressGameKey;
    private Image m_Buffer;

    static {
        nativeInitialize();
    }

    protected GameCanvas(boolean suppressKeyEvents) {
        nativeSetSuppressGameKey(this, suppressKeyEvents);
        if (suppressKeyEvents) {
            SuppressedGameKeys.add(this);
        }
        m_Buffer = Image.createImage(nativeGetFullScreenWidth(), nativeGetFullScreenHeight());
        m_GfxContextID = nativeCreateScreenContext();
        nativeResetKeyStates();
    }

    protected Graphics getGraphics() {
        return m_Buffer.getGraphics();
    }

    public int getKeyStates() {
        return nativeGetKeyStates();
    }

    public void paint(Graphics g) {
        g.drawImage(m_Buffer, 0, 0, Graphics.TOP | Graphics.LEFT);
    }

    public void flushGraphics(int x, int y, int width, int height) {
        if (width < 1 || height < 1)
            return;
        nativeFlushGraphics(x, y, width, height, m_Buffer.getHeight(), m_GfxContextID,
            nativeGetImageId(m_Buffer), false, false);
    }

    public void flushGraphics() {
        flushGraphics(0, 0, m_Buffer.getWidth(), m_Buffer.getHeight());
    }

    private static native void nativeInitialize();
    private static native int nativeGetFullScreenWidth();
    private static native int nativeGetFullScreenHeight();
    private static native int nativeCreateScreenContext();
    private static native void nativeSetSuppressGameKey(GameCanvas canvas, boolean suppress);
    private native void nativeFlushGraphics(int x, int y, int width, int height,
        int bufferHeight, int context, int buffer, boolean direct, boolean atRegion);
    private static native int nativeGetKeyStates();
    private static native void nativeResetKeyStates();
    private static native int nativeGetImageId(Image image);
    protected native void finalize();
}
