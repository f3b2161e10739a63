package javax.microedition.lcdui;

import com.mivrel.kivo.KivoButton;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoLabel;

/** A text: plain over the toolkit's label, or as a button or hyperlink over its button. */
public class StringItem extends Item {
    private static final int AS_STRING_ITEM = 271;

    private final int m_appearance;
    private String m_text;
    private Font m_font;
    private KivoComponent m_peer;

    public StringItem(String label, String text) {
        this(label, text, PLAIN);
    }

    public StringItem(String label, String text, int appearanceMode) {
        super(label);
        if (appearanceMode < PLAIN || appearanceMode > BUTTON) {
            throw new IllegalArgumentException();
        }
        m_appearance = appearanceMode;
        m_text = text;
    }

    public String getText() {
        return m_text;
    }

    public void setText(String text) {
        m_text = text;
        synchronized (Display.s_eventLock) {
            if (m_peer != null) {
                showText();
            }
        }
        invalidate();
    }

    public int getAppearanceMode() {
        return m_appearance;
    }

    public void setFont(Font font) {
        m_font = font;
        invalidate();
    }

    public Font getFont() {
        return m_font == null ? Font.getDefaultFont() : m_font;
    }

    KivoComponent content() {
        if (m_peer == null) {
            if (m_appearance == PLAIN) {
                m_peer = new KivoLabel(AS_STRING_ITEM);
            } else {
                m_peer = new KivoButton(AS_STRING_ITEM);
            }
            showText();
        }
        return m_peer;
    }

    boolean fillsWidth() {
        return m_appearance == PLAIN;
    }

    // A press of the button is the default command's, which the form runs
    boolean componentEvent(KivoGUIEvent event) {
        return false;
    }

    private void showText() {
        String text = m_text == null ? "" : m_text;
        if (m_peer instanceof KivoButton) {
            ((KivoButton) m_peer).setText(text);
        } else {
            ((KivoLabel) m_peer).setText(text);
        }
    }
}
