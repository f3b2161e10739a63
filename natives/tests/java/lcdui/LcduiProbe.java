import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import com.mivrel.micro.lcdui.UiStatuses;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.lcdui.game.Sprite;
import javax.microedition.lcdui.game.TiledLayer;

/**
 * Drives the Graphics, Font, Image and game natives on the VM and prints what MIDP lets a
 * MIDlet see: pixels as hex rows, numbers, and thrown exceptions as "class: message". The test
 * names the scenario as the first argument.
 */
public class LcduiProbe {
    static final int R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;

    public static void main(String[] args) throws Exception {
        String s = args[0];
        if (s.equals("shapes")) shapes();
        else if (s.equals("state")) state();
        else if (s.equals("errors")) errors();
        else if (s.equals("regions")) regions();
        else if (s.equals("rgb")) rgb();
        else if (s.equals("sprite")) sprite();
        else if (s.equals("tiled")) tiled();
        else if (s.equals("font")) font();
        else if (s.equals("gamecanvas")) gameCanvas();
        else if (s.equals("equivalences")) equivalences();
        else if (s.equals("handles")) handles();
        // The images die here: their finalizers give the image memory back before the run ends
        System.gc();
    }

    static void print(String s) { System.out.println(s); }

    // The image's pixels, a row a line, as RGB hex with '.' for black.
    static void dump(Image image) {
        int w = image.getWidth(), h = image.getHeight();
        int[] rgb = new int[w * h];
        image.getRGB(rgb, 0, w, 0, 0, w, h);
        for (int y = 0; y < h; y++) {
            StringBuffer line = new StringBuffer();
            for (int x = 0; x < w; x++) {
                int p = rgb[y * w + x] & 0xFFFFFF;
                line.append(p == 0 ? "." : p == R ? "R" : p == G ? "G" : p == B ? "B"
                    : p == W ? "W" : "?");
            }
            print(line.toString());
        }
    }

    static void shapes() {
        Image image = blank(12, 8);
        Graphics g = image.getGraphics();
        g.setColor(R);
        g.fillRect(1, 1, 3, 2);
        g.setColor(G);
        g.drawLine(0, 7, 11, 7);
        g.setColor(B);
        g.drawRect(6, 1, 4, 3);
        g.translate(5, 0);
        g.setColor(W);
        g.fillRect(0, 5, 2, 1); // lands at x 5
        g.setClip(3, 0, 1, 8); // device column 8 only
        g.fillRect(-5, 5, 20, 1);
        dump(image);
        print("clip " + g.getClipX() + "," + g.getClipY() + "," + g.getClipWidth() + ","
            + g.getClipHeight());
    }

    static void state() {
        Image image = blank(20, 20);
        Graphics g = image.getGraphics();
        g.setClip(2, 3, 10, 10);
        g.translate(10, 20);
        print("translated clip " + g.getClipX() + "," + g.getClipY());
        g.translate(-10, -20);
        g.clipRect(12, 3, 5, 5); // touches the right edge only
        print("touching " + g.getClipX() + "," + g.getClipWidth());
        g.setClip(2, 3, 10, 10);
        g.clipRect(100, 100, 5, 5);
        print("far " + g.getClipX() + "," + g.getClipY() + "," + g.getClipWidth() + ","
            + g.getClipHeight());
        g.setGrayScale(128);
        print("grey " + Integer.toHexString(g.getColor()) + " " + g.getGrayScale());
        g.setColor(0x12345678);
        print("color " + Integer.toHexString(g.getColor()));
        g.setStrokeStyle(Graphics.DOTTED);
        print("stroke " + g.getStrokeStyle());
    }

    static String attempt(int n) {
        Image mutable = blank(10, 10);
        Graphics g = mutable.getGraphics();
        Image other = blank(4, 4);
        try {
            switch (n) {
            case 0: g.drawString("x", 0, 0, Graphics.VCENTER | Graphics.LEFT); break;
            case 1: g.drawImage(other, 0, 0, Graphics.BASELINE | Graphics.LEFT); break;
            case 2: g.drawString(null, 0, 0, 0); break;
            case 3: g.drawSubstring("abc", 2, 2, 0, 0, 0); break;
            case 4: g.drawChars(new char[2], 1, 2, 0, 0, 0); break;
            case 5: g.drawRegion(other, 0, 0, 2, 2, 8, 0, 0, 0); break;
            case 6: g.drawRegion(other, 3, 0, 2, 2, 0, 0, 0, 0); break;
            case 7: g.drawRegion(mutable, 0, 0, 2, 2, 0, 0, 0, 0); break;
            case 8: g.drawRGB(new int[4], 4, 2, 0, 0, 2, 2, false); break;
            case 9: g.drawRGB(new int[5], 0, 4, 0, 0, 2, 2, false); break; // needs 6
            case 10: g.drawRGB(new int[8], 7, -4, 0, 0, 2, 2, false); break; // row 0 ends at 8
            case 11: g.drawRGB(new int[8], 0, 0x40000000, 0, 0, 1, 3, false); break;
            case 12: g.setColor(256, 0, 0); break;
            case 13: g.setStrokeStyle(2); break;
            case 14: g.copyArea(0, 0, 20, 2, 0, 0, 0); break;
            case 15: other.getRGB(new int[16], 0, 3, 0, 0, 4, 4); break; // scan below width
            case 16: other.getRGB(new int[15], 0, 4, 0, 0, 4, 4); break;
            case 17: other.getRGB(new int[16], 3, -4, 0, 0, 4, 2); break; // row 1 starts at -1
            case 18: Image.createRGBImage(new int[5], 2, 3, false); break;
            case 19: Image.createRGBImage(new int[5], 0, 3, false); break;
            case 20: Image.createImage(new byte[] { 1, 2, 3, 4 }, 0, 4); break;
            case 21: g.drawRGB(null, 0, 0, 0, 0, 1, 1, false); break;
            case 22: blank(3000, 3000); break; // past the image memory
            default: return null;
            }
            return "none";
        } catch (Throwable e) {
            return e.getClass().getName() + (e.getMessage() == null ? "" : ": " + e.getMessage());
        }
    }

    static void errors() {
        for (int n = 0;; n++) {
            String outcome = attempt(n);
            if (outcome == null)
                break;
            print(n + " " + outcome);
        }
    }

    // A 5 x 3 source of distinct colours, each a value RGB565 keeps exactly (its fields widen
    // back by repeating their top bits).
    static Image pattern() {
        int[] rgb = new int[15];
        for (int i = 0; i < 15; i++) {
            int r = 2 * i, g = 4 * i, b = 31 - 2 * i;
            rgb[i] = 0xFF000000 | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8)
                | (b << 3 | b >> 2);
        }
        return Image.createRGBImage(rgb, 5, 3, false);
    }

    static void regions() {
        Image source = pattern();
        for (int t = 0; t < 8; t++) {
            Image target = blank(8, 8);
            Graphics g = target.getGraphics();
            g.drawRegion(source, 1, 0, 3, 2, t, 1, 2, Graphics.TOP | Graphics.LEFT);
            int[] rgb = new int[64];
            target.getRGB(rgb, 0, 8, 0, 0, 8, 8);
            StringBuffer line = new StringBuffer("t" + t);
            for (int i = 0; i < 64; i++)
                line.append(' ').append(Integer.toHexString(rgb[i]));
            print(line.toString());
        }
        Image target = blank(30, 30);
        Graphics g = target.getGraphics();
        g.setColor(W);
        g.fillRect(0, 0, 30, 30);
        Image big = blank(10, 20);
        g.drawRegion(big, 0, 0, 10, 20, Sprite.TRANS_ROT90, 0, 0, Graphics.TOP | Graphics.LEFT);
        int[] rgb = new int[900];
        target.getRGB(rgb, 0, 30, 0, 0, 30, 30);
        int black = 0, right = 0, bottom = 0;
        for (int i = 0; i < 900; i++) {
            if ((rgb[i] & 0xFFFFFF) == 0) {
                black++;
                right = Math.max(right, i % 30 + 1);
                bottom = Math.max(bottom, i / 30 + 1);
            }
        }
        print("rot90 " + black + " " + right + "x" + bottom);
        // copyArea inside a mutable image, with an anchor it repairs to TOP | LEFT
        Image area = blank(6, 2);
        Graphics a = area.getGraphics();
        a.setColor(R);
        a.fillRect(0, 0, 1, 1);
        a.setColor(B);
        a.fillRect(1, 1, 1, 1);
        a.copyArea(0, 0, 2, 2, 3, 0, Graphics.BASELINE | Graphics.LEFT);
        dump(area);
    }

    static void rgb() {
        Image image = blank(4, 4);
        Graphics g = image.getGraphics();
        // Scan length 0: one row three times
        g.drawRGB(new int[] { 0xFFFF0000, 0xFF00FF00 }, 0, 0, 0, 0, 2, 3, false);
        // A negative scan length: rows from the end upward
        int[] up = { 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF };
        g.drawRGB(up, 2, -2, 2, 0, 2, 2, false);
        // A scan longer than the width whose last row ends where the array does
        int[] tight = new int[6];
        tight[0] = tight[4] = tight[5] = 0xFF00FF00;
        g.drawRGB(tight, 0, 4, 2, 2, 2, 2, false);
        dump(image);
        // getRGB with a negative scan length fills rows upward; a refused call moves nothing
        int[] out = new int[8];
        image.getRGB(out, 4, -4, 2, 0, 2, 2);
        StringBuffer line = new StringBuffer("up");
        for (int i = 0; i < 8; i++)
            line.append(' ').append(Integer.toHexString(out[i] & 0xFFFFFF));
        print(line.toString());
        int[] untouched = new int[3];
        try {
            image.getRGB(untouched, 0, 2, 0, 0, 2, 2);
        } catch (ArrayIndexOutOfBoundsException e) {
            print("refused " + untouched[0] + untouched[1] + untouched[2]);
        }
        Image alpha = Image.createRGBImage(new int[] { 0x80FF0000, 0x00000000 }, 2, 1, true);
        int[] back = new int[2];
        alpha.getRGB(back, 0, 2, 0, 0, 2, 1);
        print("alpha " + Integer.toHexString(back[0]) + " " + Integer.toHexString(back[1]));
    }

    static void sprite() {
        Image frames = blank(64, 48); // 4 x 2 frames of 16 x 24
        Sprite s = new Sprite(frames, 16, 24);
        s.setPosition(100, 100);
        s.defineReferencePixel(2, 3);
        print("ref " + s.getRefPixelX() + "," + s.getRefPixelY());
        s.setTransform(Sprite.TRANS_ROT90);
        print("rot90 ref " + s.getRefPixelX() + "," + s.getRefPixelY() + " size " + s.getWidth()
            + "x" + s.getHeight() + " at " + s.getX() + "," + s.getY());
        try {
            s.setTransform(8);
        } catch (IllegalArgumentException e) {
            print("8 refused, still " + s.getRefPixelX() + "," + s.getRefPixelY() + " "
                + s.getWidth() + "x" + s.getHeight());
        }
        s.setTransform(Sprite.TRANS_NONE);
        print("back " + s.getX() + "," + s.getY());
        s.setFrameSequence(new int[] { 5, 1, 2 });
        s.setFrame(2);
        s.nextFrame();
        print("next " + s.getFrame());
        s.prevFrame();
        print("prev " + s.getFrame());
        try {
            s.setFrame(3);
        } catch (IndexOutOfBoundsException e) {
            print(e.getMessage());
        }
        // Collisions by rectangles and by pixels
        Image solid = Image.createRGBImage(new int[] { -1, -1, -1, -1 }, 2, 2, true);
        Image ring = Image.createRGBImage(new int[] { -1, -1, -1, -1, 0, -1, -1, -1, -1 }, 3, 3, true);
        Sprite a = new Sprite(solid);
        Sprite b = new Sprite(ring);
        a.setPosition(10, 10);
        b.setPosition(11, 11);
        print("overlap " + a.collidesWith(b, false) + " " + a.collidesWith(b, true));
        Sprite dot = new Sprite(Image.createRGBImage(new int[] { -1 }, 1, 1, true));
        dot.setPosition(12, 12); // the ring's transparent centre
        print("centre " + dot.collidesWith(b, false) + " " + dot.collidesWith(b, true));
        b.setVisible(false);
        print("invisible " + a.collidesWith(b, false));
        print("image " + a.collidesWith(solid, 11, 11, false) + " "
            + a.collidesWith(solid, 12, 12, false));
        // Paint through a translated Graphics
        Image target = blank(6, 4);
        Graphics g = target.getGraphics();
        Sprite red = new Sprite(Image.createRGBImage(new int[] { 0xFFFF0000, 0xFFFF0000 }, 2, 1, false));
        red.setPosition(1, 1);
        g.translate(2, 0);
        red.paint(g);
        red.setVisible(false);
        red.setPosition(0, 3);
        red.paint(g);
        dump(target);
        try {
            red.paint(null);
        } catch (NullPointerException e) {
            print(e.getMessage());
        }
        // Frames from a 4 x 2 sheet of 1 x 1 frames, frame n of colour n + 1: the sequence
        // [5, 1, 2] shows frame 5 (row 1) first, then frames 1 and 2 (row 0)
        int[] sheet = new int[8];
        for (int i = 0; i < 8; i++)
            sheet[i] = 0xFF000000 | (i + 1) << 19; // red's 5 bits hold n + 1
        Sprite frames2 = new Sprite(Image.createRGBImage(sheet, 4, 2, false), 1, 1);
        frames2.setFrameSequence(new int[] { 5, 1, 2 });
        StringBuffer shown = new StringBuffer("frames");
        for (int i = 0; i < 3; i++) {
            Image one = blank(1, 1);
            frames2.paint(one.getGraphics());
            int[] pixel = new int[1];
            one.getRGB(pixel, 0, 1, 0, 0, 1, 1);
            shown.append(' ').append((pixel[0] >> 19) & 31);
            frames2.nextFrame();
        }
        print(shown.toString());
    }

    static void tiled() {
        int[] tiles = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF }; // tiles 1, 2, 3 of 1 x 1
        TiledLayer t = new TiledLayer(4, 3, Image.createRGBImage(tiles, 3, 1, false), 1, 1);
        print("animated " + t.createAnimatedTile(1) + " " + t.createAnimatedTile(2) + " "
            + t.createAnimatedTile(3));
        try {
            t.setAnimatedTile(-4, 1);
        } catch (IndexOutOfBoundsException e) {
            print(e.getMessage());
        }
        t.fillCells(0, 0, 0, -1, 1);
        t.fillCells(0, 0, 4, 3, 1);
        t.setCell(1, 1, -2);
        t.setCell(3, 2, 3);
        t.setAnimatedTile(-2, 3);
        print("cells " + t.getCell(0, 0) + " " + t.getCell(1, 1) + " " + t.getAnimatedTile(-2));
        String[] failures = new String[4];
        try { t.setCell(4, 0, 1); } catch (IndexOutOfBoundsException e) { failures[0] = e.getMessage(); }
        try { t.setCell(0, 0, 4); } catch (IndexOutOfBoundsException e) { failures[1] = e.getMessage(); }
        try { t.fillCells(2, 0, 3, 1, 1); } catch (IndexOutOfBoundsException e) { failures[2] = e.getMessage(); }
        try { t.fillCells(0, 0, -1, 1, 1); } catch (IllegalArgumentException e) { failures[3] = e.getMessage(); }
        for (int i = 0; i < 4; i++)
            print(failures[i]);
        Image target = blank(6, 4);
        Graphics g = target.getGraphics();
        t.setPosition(1, 0);
        t.paint(g);
        dump(target);
        Sprite dot = new Sprite(Image.createRGBImage(new int[] { -1 }, 1, 1, true));
        dot.setPosition(4, 0);
        print("dot " + dot.collidesWith(t, false));
        dot.setPosition(9, 0);
        print("away " + dot.collidesWith(t, false));
    }

    static void font() {
        Font f = Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_MEDIUM);
        print("medium " + (f.getSize() == Font.SIZE_MEDIUM) + " " + f.getFace() + " " + f.getStyle());
        Font large = Font.getFont(Font.FACE_MONOSPACE, Font.STYLE_BOLD, Font.SIZE_LARGE);
        print("large " + large.getSize() + " " + large.getFace() + " " + large.isBold());
        char[] chars = { 'a', 'b' };
        print("empty " + f.charsWidth(chars, 2, 0));
        print("widths " + (f.stringWidth("ab") == f.charsWidth(chars, 0, 2)) + " "
            + (f.charWidth('a') > 0) + " " + (f.getHeight() >= f.getBaselinePosition()));
        try {
            f.substringWidth("abcd", 3, 2);
        } catch (StringIndexOutOfBoundsException e) {
            print(e.getMessage());
        }
        try {
            f.charsWidth(chars, 3, 0);
        } catch (ArrayIndexOutOfBoundsException e) {
            print(e.getMessage());
        }
        try {
            f.charsWidth(null, 0, 0);
        } catch (NullPointerException e) {
            print(e.getMessage());
        }
        // Text drawn in a mutable image lands inside the box its anchor names
        Image image = blank(40, 30);
        Graphics g = image.getGraphics();
        g.setColor(W);
        g.drawString("Hi", 39, 29, Graphics.RIGHT | Graphics.BOTTOM);
        int[] rgb = new int[1200];
        image.getRGB(rgb, 0, 40, 0, 0, 40, 30);
        int left = 40, top = 30, right = 0, bottom = 0;
        for (int i = 0; i < 1200; i++) {
            if ((rgb[i] & 0xFFFFFF) != 0) {
                left = Math.min(left, i % 40);
                top = Math.min(top, i / 40);
                right = Math.max(right, i % 40);
                bottom = Math.max(bottom, i / 40);
            }
        }
        print("text inside " + (right <= 38 && bottom <= 28 && left >= 39 - f.stringWidth("Hi")
            && top >= 29 - f.getHeight()));
    }

    static class Game extends GameCanvas {
        Game() {
            super(true);
        }

        Graphics buffer() {
            return getGraphics();
        }
    }

    // Red reaches the screen's left edge; blue is flushed while another screen holds it.
    static void gameCanvas() {
        Game canvas = new Game();
        Graphics g = canvas.buffer();
        print("heights " + canvas.getHeight() + " " + g.getClipHeight());
        g.setColor(R);
        g.fillRect(0, 0, 4, 4);
        g.setColor(B);
        g.fillRect(4, 0, 4, 4);
        canvas.flushGraphics(0, 0, 4, 4);
        UiStatuses.occupyScreenObject = new Object();
        canvas.flushGraphics();
        UiStatuses.occupyScreenObject = null;
        print("keys " + canvas.getKeyStates());
    }

    static boolean same(Image a, Image b) {
        int w = a.getWidth(), h = a.getHeight();
        if (w != b.getWidth() || h != b.getHeight())
            return false;
        int[] p = new int[w * h], q = new int[w * h];
        a.getRGB(p, 0, w, 0, 0, w, h);
        b.getRGB(q, 0, w, 0, 0, w, h);
        for (int i = 0; i < p.length; i++) {
            if (p[i] != q[i])
                return false;
        }
        return true;
    }

    static boolean blank(Image a) {
        return same(a, blank(a.getWidth(), a.getHeight()));
    }

    static Graphics canvas(Image[] out) {
        out[0] = blank(40, 40);
        Graphics g = out[0].getGraphics();
        g.setColor(W);
        return g;
    }

    static Image arc(int start, int angle, boolean fill) {
        Image[] image = new Image[1];
        Graphics g = canvas(image);
        if (fill)
            g.fillArc(2, 3, 30, 24, start, angle);
        else
            g.drawArc(2, 3, 30, 24, start, angle);
        return image[0];
    }

    static Image roundRect(int arcWidth, int arcHeight, boolean fill) {
        Image[] image = new Image[1];
        Graphics g = canvas(image);
        if (fill)
            g.fillRoundRect(5, 6, 10, 8, arcWidth, arcHeight);
        else
            g.drawRoundRect(5, 6, 10, 8, arcWidth, arcHeight);
        return image[0];
    }

    static Image placed(Image source, int x, int y, int anchor) {
        Image[] image = new Image[1];
        canvas(image).drawImage(source, x, y, anchor);
        return image[0];
    }

    static Image text(int y, int anchor) {
        Image[] image = new Image[1];
        canvas(image).drawString("Hi", 20, y, anchor);
        return image[0];
    }

    // Each line: a drawing and an equivalent one give the same pixels.
    static void equivalences() {
        print("arc -90 " + same(arc(0, -90, false), arc(270, 90, false)));
        print("arc full " + same(arc(0, 360, false), arc(0, -360, false)) + " "
            + same(arc(0, 360, true), arc(90, 400, true)));
        print("arc none " + blank(arc(0, 0, false)) + " " + !blank(arc(0, 10, true)));
        print("round arcs cut " + same(roundRect(30, 30, false), roundRect(10, 8, false)) + " "
            + same(roundRect(30, 30, true), roundRect(10, 8, true)));
        Image source = pattern();
        print("anchors " + same(placed(source, 10, 10, Graphics.RIGHT | Graphics.BOTTOM),
                placed(source, 5, 7, 0))
            + " " + same(placed(source, 10, 10, Graphics.HCENTER | Graphics.VCENTER),
                placed(source, 8, 9, Graphics.TOP | Graphics.LEFT)));
        boolean regions = true;
        for (int t = 0; t < 8; t++) {
            Image[] image = new Image[1];
            canvas(image).drawRegion(source, 1, 0, 3, 2, t, 4, 5, 0);
            regions &= same(image[0], placed(Image.createImage(source, 1, 0, 3, 2, t), 4, 5, 0));
        }
        print("regions as images " + regions);
        Image mutable = blank(5, 3);
        mutable.getGraphics().drawImage(source, 0, 0, 0);
        print("mutable copy " + same(placed(mutable, 3, 3, 0), placed(source, 3, 3, 0))
            + " " + same(Image.createImage(mutable), source));
        int ascent = Font.getDefaultFont().getBaselinePosition();
        print("text " + same(text(5 + ascent, Graphics.BASELINE | Graphics.LEFT),
                text(5, Graphics.TOP | Graphics.LEFT))
            + " " + !blank(text(5, 0)));
        Image[] moved = new Image[1];
        Graphics g = canvas(moved);
        g.translate(3, 4);
        g.fillRect(0, 0, 5, 5);
        Image[] direct = new Image[1];
        canvas(direct).fillRect(3, 4, 5, 5);
        print("translate " + same(moved[0], direct[0]));
        try {
            Image picture = Image.createImage("/picture.png");
            int[] rgb = new int[5];
            picture.getRGB(rgb, 0, 1, 0, 0, 1, 1);
            picture.getRGB(rgb, 1, 1, 1, 1, 1, 1);
            picture.getRGB(rgb, 2, 1, 20, 1, 1, 1);
            picture.getRGB(rgb, 3, 1, 1, 20, 1, 1);
            picture.getRGB(rgb, 4, 1, 20, 20, 1, 1);
            StringBuffer line = new StringBuffer("picture " + picture.getWidth() + "x"
                + picture.getHeight() + " " + picture.isMutable());
            for (int i = 0; i < 5; i++)
                line.append(' ').append(Integer.toHexString(rgb[i]));
            print(line.toString());
        } catch (java.io.IOException e) {
            print("picture " + e);
        }
    }

    // A new mutable image cleared to black, the ground these checks read their drawings on
    static Image blank(int width, int height) {
        Image image = Image.createImage(width, height);
        Graphics g = image.getGraphics();
        g.setColor(0);
        g.fillRect(0, 0, width, height);
        return image;
    }

    // More images, contexts, sprites and copies dropped than the port has handles for: each
    // creation finds the handles of the dropped ones given back
    static void handles() {
        Image kept = Image.createImage(2, 2);
        for (int i = 0; i < 5000; i++) {
            Image image = Image.createImage(2, 2);
            image.getGraphics();
            new Sprite(kept);
            Image.createImage(kept, 0, 0, 1, 1, 0);
        }
        print("handles 5000");
    }
}
