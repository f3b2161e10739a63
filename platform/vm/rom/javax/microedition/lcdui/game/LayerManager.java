package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;

/** An ordered list of layers, painted back to front through a view window. */
public class LayerManager {
    private Layer[] m_Layers = new Layer[4];
    private int m_Count;
    private int m_ViewX;
    private int m_ViewY;
    private int m_ViewW = Integer.MAX_VALUE;
    private int m_ViewH = Integer.MAX_VALUE;

    public LayerManager() {
    }

    public void append(Layer l) {
        remove(l);
        insertAt(l, m_Count);
    }

    public void insert(Layer l, int index) {
        if (l == null)
            throw new NullPointerException();
        // A layer already in counts once: the index is checked before it moves
        if (index < 0 || index > (contains(l) ? m_Count - 1 : m_Count))
            throw new IndexOutOfBoundsException();
        remove(l);
        insertAt(l, index);
    }

    private void insertAt(Layer l, int index) {
        if (l == null)
            throw new NullPointerException();
        if (m_Count == m_Layers.length) {
            Layer[] larger = new Layer[m_Count * 2];
            System.arraycopy(m_Layers, 0, larger, 0, m_Count);
            m_Layers = larger;
        }
        System.arraycopy(m_Layers, index, m_Layers, index + 1, m_Count - index);
        m_Layers[index] = l;
        m_Count++;
    }

    private boolean contains(Layer l) {
        for (int i = 0; i < m_Count; i++) {
            if (m_Layers[i] == l)
                return true;
        }
        return false;
    }

    public Layer getLayerAt(int index) {
        if (index < 0 || index >= m_Count)
            throw new IndexOutOfBoundsException();
        return m_Layers[index];
    }

    public int getSize() { return m_Count; }

    public void remove(Layer l) {
        if (l == null)
            throw new NullPointerException();
        for (int i = 0; i < m_Count; i++) {
            if (m_Layers[i] == l) {
                System.arraycopy(m_Layers, i + 1, m_Layers, i, m_Count - i - 1);
                m_Layers[--m_Count] = null;
                return;
            }
        }
    }

    public void setViewWindow(int x, int y, int width, int height) {
        if (width < 0 || height < 0)
            throw new IllegalArgumentException();
        m_ViewX = x;
        m_ViewY = y;
        m_ViewW = width;
        m_ViewH = height;
    }

    public void paint(Graphics g, int x, int y) {
        if (g == null)
            throw new NullPointerException();
        int clipX = g.getClipX(), clipY = g.getClipY();
        int clipW = g.getClipWidth(), clipH = g.getClipHeight();
        g.translate(x - m_ViewX, y - m_ViewY);
        g.clipRect(m_ViewX, m_ViewY, m_ViewW, m_ViewH);
        for (int i = m_Count - 1; i >= 0; i--) {
            if (m_Layers[i].isVisible())
                m_Layers[i].paint(g);
        }
        g.translate(m_ViewX - x, m_ViewY - y);
        g.setClip(clipX, clipY, clipW, clipH);
    }
}
