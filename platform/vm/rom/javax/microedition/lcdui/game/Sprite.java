package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

/**
 * An animated, transformable layer. Its geometry under the current transform lives in the
 * fields below, kept by the natives; the native layer record paints it and tests collisions.
 */
public class Sprite extends Layer {
    public static final int TRANS_NONE = 0;
    public static final int TRANS_MIRROR_ROT180 = 1;
    public static final int TRANS_MIRROR = 2;
    public static final int TRANS_ROT180 = 3;
    public static final int TRANS_MIRROR_ROT270 = 4;
    public static final int TRANS_ROT90 = 5;
    public static final int TRANS_ROT270 = 6;
    public static final int TRANS_MIRROR_ROT90 = 7;

    int _nId;
    int t_collisionRectX;
    int t_collisionRectY;
    int t_collisionRectW;
    int t_collisionRectH;
    int collisionRectX;
    int collisionRectY;
    int collisionRectW;
    int collisionRectH;
    int m_RefPixelX;
    int m_RefPixelY;
    int dRefX;
    int dRefY;
    int m_FrameCols;
    int m_FrameW;
    int m_FrameH;
    int m_Transform;
    int[] m_Sequence;
    int m_SequenceCount;
    int m_SequenceIndex;
    private int m_RawFrameCount;
    private Image m_Image;

    static {
        nativeInitialize();
    }

    public Sprite(Image image) {
        this(image, image.getWidth(), image.getHeight());
    }

    public Sprite(Image image, int frameWidth, int frameHeight) {
        super(frameWidth, frameHeight);
        checkFrames(image, frameWidth, frameHeight);
        m_Image = image;
        takeFrames(image, frameWidth, frameHeight);
        setCollisionToFrame();
        _nId = nativeCreate(this, image, frameWidth, frameHeight);
        if (_nId == -1)
            throw new OutOfMemoryError();
        nativeSetCollisionRect(_nId, 0, 0, frameWidth, frameHeight);
        nativeSetFramePosition(_nId, 0, m_FrameCols, m_FrameW, m_FrameH);
    }

    public Sprite(Sprite s) {
        this(s.m_Image, s.m_FrameW, s.m_FrameH);
        if (s.m_Sequence != null)
            setFrameSequence(s.m_Sequence);
        setFrame(s.m_SequenceIndex);
        defineCollisionRectangle(s.collisionRectX, s.collisionRectY, s.collisionRectW,
            s.collisionRectH);
        defineReferencePixel(s.dRefX, s.dRefY);
        setTransform(s.m_Transform);
        setPosition(s.m_LayerX, s.m_LayerY);
        setVisible(s.isVisible());
    }

    private static void checkFrames(Image image, int frameWidth, int frameHeight) {
        if (image == null)
            throw new NullPointerException();
        if (frameWidth < 1 || frameHeight < 1 || image.getWidth() % frameWidth != 0
            || image.getHeight() % frameHeight != 0)
            throw new IllegalArgumentException();
    }

    private void takeFrames(Image image, int frameWidth, int frameHeight) {
        m_FrameW = frameWidth;
        m_FrameH = frameHeight;
        m_FrameCols = image.getWidth() / frameWidth;
        m_RawFrameCount = m_FrameCols * (image.getHeight() / frameHeight);
        m_Sequence = null;
        m_SequenceCount = m_RawFrameCount;
        m_SequenceIndex = 0;
    }

    private void setCollisionToFrame() {
        collisionRectW = t_collisionRectW = m_FrameW;
        collisionRectH = t_collisionRectH = m_FrameH;
    }

    public void setImage(Image image, int frameWidth, int frameHeight) {
        checkFrames(image, frameWidth, frameHeight);
        boolean resized = frameWidth != m_FrameW || frameHeight != m_FrameH;
        int oldCount = m_RawFrameCount;
        int[] sequence = m_Sequence;
        int index = m_SequenceIndex;
        m_Image = image;
        takeFrames(image, frameWidth, frameHeight);
        nativeSetImage(_nId, image, frameWidth, frameHeight);
        if (m_RawFrameCount >= oldCount && sequence != null) {
            m_Sequence = sequence;
            m_SequenceCount = sequence.length;
            m_SequenceIndex = index;
        } else if (m_RawFrameCount >= oldCount) {
            m_SequenceIndex = index;
        }
        setFrame(m_SequenceIndex);
        if (resized)
            defineCollisionRectangle(0, 0, frameWidth, frameHeight);
    }

    public void setFrameSequence(int[] sequence) {
        if (sequence == null) {
            m_Sequence = null;
            m_SequenceCount = m_RawFrameCount;
        } else {
            if (sequence.length < 1)
                throw new IllegalArgumentException();
            for (int i = 0; i < sequence.length; i++) {
                if (sequence[i] < 0 || sequence[i] >= m_RawFrameCount)
                    throw new ArrayIndexOutOfBoundsException();
            }
            m_Sequence = new int[sequence.length];
            System.arraycopy(sequence, 0, m_Sequence, 0, sequence.length);
            m_SequenceCount = sequence.length;
        }
        setFrame(0);
    }

    public final int getFrame() { return m_SequenceIndex; }
    public int getRawFrameCount() { return m_RawFrameCount; }
    public int getFrameSequenceLength() { return m_SequenceCount; }

    private static native void nativeInitialize();
    private static native int nativeCreate(Sprite sprite, Image image, int frameWidth,
        int frameHeight);
    private static native void nativeSetImage(int layer, Image image, int frameWidth,
        int frameHeight);
    private static native void nativeSetCollisionRect(int layer, int x, int y, int w, int h);
    private static native void nativeSetFramePosition(int layer, int frame, int columns,
        int frameWidth, int frameHeight);
    protected native void finalize();

    public native void setTransform(int transform);
    public native void defineReferencePixel(int x, int y);
    public native void setRefPixelPosition(int x, int y);
    public native int getRefPixelX();
    public native int getRefPixelY();
    public native void setFrame(int sequenceIndex);
    public native void nextFrame();
    public native void prevFrame();
    public native void defineCollisionRectangle(int x, int y, int width, int height);
    public final native void paint(Graphics g);
    public final native boolean collidesWith(Sprite s, boolean pixelLevel);
    public final native boolean collidesWith(TiledLayer t, boolean pixelLevel);
    public final native boolean collidesWith(Image image, int x, int y, boolean pixelLevel);
}
