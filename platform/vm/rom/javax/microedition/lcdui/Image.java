package javax.microedition.lcdui;

import java.io.IOException;
import java.io.InputStream;

/**
 * An image of the port: an immutable image, or for a mutable one an offscreen surface
 * (isOffScreen), named by its handle in _nId. The natives create, measure and read it back.
 */
public class Image {
    boolean isOffScreen;
    int _nWidth;
    int _nHeight;
    int _nId;

    static {
        nativeInitialize();
    }

    private Image() {
    }

    private void measure() {
        _nWidth = nativeGetWidth(_nId, isOffScreen);
        _nHeight = nativeGetHeight(_nId, isOffScreen);
    }

    public static Image createImage(int width, int height) {
        if (width <= 0 || height <= 0)
            throw new IllegalArgumentException();
        Image image = new Image();
        image.nativeCreateMutableImage(width, height);
        image.measure();
        return image;
    }

    public static Image createImage(Image source) {
        if (source == null)
            throw new NullPointerException();
        if (!source.isOffScreen)
            return source;
        int[] rgb = new int[source._nWidth * source._nHeight];
        source.getRGB(rgb, 0, source._nWidth, 0, 0, source._nWidth, source._nHeight);
        return createRGBImage(rgb, source._nWidth, source._nHeight, false);
    }

    public static Image createImage(String name) throws IOException {
        if (name == null)
            throw new NullPointerException();
        // A name without '/' is the JAR's too, as handsets take it, never one beside Image
        InputStream in = Image.class.getResourceAsStream(name.startsWith("/") ? name : "/" + name);
        if (in == null)
            throw new IOException();
        try {
            return createImage(in);
        } finally {
            in.close();
        }
    }

    public static Image createImage(byte[] data, int offset, int length) {
        if (data == null)
            throw new NullPointerException();
        if (offset < 0 || length < 0 || offset > data.length || length > data.length - offset)
            throw new ArrayIndexOutOfBoundsException();
        Image image = new Image();
        try {
            if (image.nativeCreateImage(data, offset, length) != 0)
                throw new IllegalArgumentException();
        } catch (RuntimeException e) {
            throw e;
        } catch (Exception undecodable) {
            // The port refuses bytes it cannot decode with IOException; here that is their fault
            throw new IllegalArgumentException();
        }
        image.measure();
        return image;
    }

    /** A region under a transform, done here: the port offers no transformed copies. */
    public static Image createImage(Image image, int x, int y, int width, int height,
        int transform) {
        if (image == null)
            throw new NullPointerException();
        if (transform < 0 || transform > 7 || width <= 0 || height <= 0 || x < 0 || y < 0
            || x + width > image._nWidth || y + height > image._nHeight)
            throw new IllegalArgumentException();
        if (x == 0 && y == 0 && width == image._nWidth && height == image._nHeight
            && transform == 0 && !image.isOffScreen)
            return image;
        int[] rgb = new int[width * height];
        image.getRGB(rgb, 0, width, x, y, width, height);
        boolean swap = transform >= 4;
        int tw = swap ? height : width;
        int th = swap ? width : height;
        int[] out = new int[width * height];
        for (int sy = 0; sy < height; sy++) {
            for (int sx = 0; sx < width; sx++) {
                int dx, dy;
                switch (transform) {
                case 1: dx = sx; dy = height - 1 - sy; break; // mirror, rotate 180
                case 2: dx = width - 1 - sx; dy = sy; break; // mirror
                case 3: dx = width - 1 - sx; dy = height - 1 - sy; break; // rotate 180
                case 4: dx = sy; dy = sx; break; // mirror, rotate 270
                case 5: dx = height - 1 - sy; dy = sx; break; // rotate 90
                case 6: dx = sy; dy = width - 1 - sx; break; // rotate 270
                case 7: dx = height - 1 - sy; dy = width - 1 - sx; break; // mirror, rotate 90
                default: dx = sx; dy = sy; break;
                }
                out[dy * tw + dx] = rgb[sy * width + sx];
            }
        }
        return createRGBImage(out, tw, th, true);
    }

    public static Image createImage(InputStream stream) throws IOException {
        if (stream == null)
            throw new NullPointerException();
        byte[] buffer = new byte[4096];
        int length = 0;
        for (int n; (n = stream.read(buffer, length, buffer.length - length)) > 0;) {
            length += n;
            if (length == buffer.length) {
                byte[] larger = new byte[buffer.length * 2];
                System.arraycopy(buffer, 0, larger, 0, length);
                buffer = larger;
            }
        }
        Image image = new Image();
        if (image.nativeCreateImage(buffer, 0, length) != 0)
            throw new IOException();
        image.measure();
        return image;
    }

    public static Image createRGBImage(int[] rgb, int width, int height, boolean processAlpha) {
        if (rgb == null)
            throw new NullPointerException();
        Image image = new Image();
        if (image.nativeCreateRGBImage(rgb, width, height, processAlpha) != 0)
            throw new IllegalArgumentException();
        image.measure();
        return image;
    }

    public Graphics getGraphics() {
        if (!isOffScreen)
            throw new IllegalStateException();
        return new Graphics(this, _nId, _nWidth, _nHeight);
    }

    public int getWidth() { return _nWidth; }
    public int getHeight() { return _nHeight; }
    public boolean isMutable() { return isOffScreen; }

    public void getRGB(int[] rgbData, int offset, int scanlength, int x, int y, int width,
        int height) {
        if (rgbData == null)
            throw new NullPointerException();
        if (width <= 0 || height <= 0)
            return;
        if (x < 0 || y < 0 || x + width > _nWidth || y + height > _nHeight)
            throw new IllegalArgumentException();
        nativeGetRGB(_nId, rgbData, offset, rgbData.length, scanlength, x, y, width, height,
            isOffScreen);
    }

    private static native void nativeInitialize();
    private native int nativeCreateImage(byte[] data, int offset, int length);
    private static native int nativeGetWidth(int image, boolean isOffScreen);
    private static native int nativeGetHeight(int image, boolean isOffScreen);
    private native void nativeCreateMutableImage(int width, int height);
    private native int nativeCreateRGBImage(int[] rgb, int width, int height,
        boolean processAlpha);
    private native int nativeCreateTransformedImage(int source, int x, int y, int width,
        int height, int transform, boolean isOffScreen);
    private static native void nativeGetRGB(int image, int[] rgbData, int offset, int length,
        int scanLength, int x, int y, int width, int height, boolean isOffScreen);
    protected native void finalize();
    private native int nativeReturnMinusOne();
}
