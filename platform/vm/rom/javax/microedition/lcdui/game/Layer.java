package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;

/** A visual element of a game: a position, a size and a visibility flag (bit 0). */
public abstract class Layer {
    int m_LayerX;
    int m_LayerY;
    int m_LayerWidth;
    int m_LayerHeight;
    int m_LayerFlags = 1;

    Layer(int width, int height) {
        m_LayerWidth = width;
        m_LayerHeight = height;
    }

    public void setPosition(int x, int y) {
        m_LayerX = x;
        m_LayerY = y;
    }

    public void move(int dx, int dy) {
        m_LayerX += dx;
        m_LayerY += dy;
    }

    public final int getX() { return m_LayerX; }
    public final int getY() { return m_LayerY; }
    public final int getWidth() { return m_LayerWidth; }
    public final int getHeight() { return m_LayerHeight; }

    public void setVisible(boolean visible) {
        m_LayerFlags = visible ? (m_LayerFlags | 1) : (m_LayerFlags & ~1);
    }

    public final boolean isVisible() { return (m_LayerFlags & 1) != 0; }

    public abstract void paint(Graphics g);
}
