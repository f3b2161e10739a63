package demo;

import java.io.IOException;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.game.Sprite;

/**
 * Lines, arcs, text, an image from the suite's JAR and a sprite that the arrow keys move by
 * eight pixels a press; each move repaints the scene.
 */
public class SceneCanvas extends Canvas {
    private static final int STEP = 8;
    private final Image m_picture;
    private final Sprite m_sprite;
    private int m_frames;

    public SceneCanvas() {
        m_picture = load("/picture.png");
        m_sprite = new Sprite(load("/ball.png"));
        m_sprite.defineReferencePixel(m_sprite.getWidth() / 2, m_sprite.getHeight() / 2);
        m_sprite.setRefPixelPosition(getWidth() / 2, 190);
    }

    private static Image load(String name) {
        try {
            return Image.createImage(name);
        } catch (IOException e) {
            return Image.createImage(16, 16);
        }
    }

    protected void paint(Graphics g) {
        // The scene keeps to the top 240 rows, which the VM window shows in either layout
        int w = getWidth(), h = getHeight();
        g.setColor(0x102040);
        g.fillRect(0, 0, w, h);
        g.setColor(0xFFD040);
        for (int i = 0; i < 8; i++) {
            g.drawLine(0, i * 12, w - 1 - i * 20, 0);
        }
        g.setColor(0x40C0FF);
        g.drawArc(w - 70, 20, 60, 60, 0, 270);
        g.setColor(0xFF6060);
        g.fillArc(w - 55, 35, 30, 30, 90, 120);
        g.setColor(0xFFFFFF);
        g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_BOLD, Font.SIZE_MEDIUM));
        g.drawString("Mivrel", w / 2, 100, Graphics.HCENTER | Graphics.TOP);
        g.drawImage(m_picture, 10, 200, Graphics.LEFT | Graphics.BOTTOM);
        g.drawRoundRect(4, 122, w - 9, 22, 8, 8);
        g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_SMALL));
        g.drawString("arrows move the ball", w / 2, 138, Graphics.HCENTER | Graphics.BASELINE);
        m_sprite.paint(g);
        m_frames++;
    }

    protected void keyPressed(int keyCode) {
        int action;
        try {
            action = getGameAction(keyCode);
        } catch (IllegalArgumentException e) {
            return;
        }
        int dx = action == LEFT ? -STEP : action == RIGHT ? STEP : 0;
        int dy = action == UP ? -STEP : action == DOWN ? STEP : 0;
        if (dx != 0 || dy != 0) {
            m_sprite.move(dx, dy);
            repaint();
        }
    }

    /** Frames painted so far. */
    public int getFrames() {
        return m_frames;
    }

    /** Where the ball's centre is now. */
    public int getBallX() {
        return m_sprite.getRefPixelX();
    }
}
