package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;

/** Blank room between items: it has no label, no commands and never takes the focus. */
public class Spacer extends Item {
    private int m_minWidth;
    private int m_minHeight;

    public Spacer(int minWidth, int minHeight) {
        super(null);
        setMinimumSize(minWidth, minHeight);
    }

    public void setMinimumSize(int minWidth, int minHeight) {
        if (minWidth < 0 || minHeight < 0) {
            throw new IllegalArgumentException();
        }
        m_minWidth = minWidth;
        m_minHeight = minHeight;
        invalidate();
    }

    public void addCommand(Command cmd) {
        throw new IllegalStateException();
    }

    public void setDefaultCommand(Command cmd) {
        throw new IllegalStateException();
    }

    public void setLabel(String label) {
        throw new IllegalStateException();
    }

    KivoComponent content() {
        return null;
    }

    boolean focusable() {
        return false;
    }

    int contentPreferredWidth() {
        return m_minWidth;
    }

    int contentPreferredHeight() {
        return m_minHeight;
    }

    int contentMinimumWidth() {
        return m_minWidth;
    }

    int contentMinimumHeight() {
        return m_minHeight;
    }
}
