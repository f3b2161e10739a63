package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoTextBox;

/**
 * A screen of editable text, held by the toolkit's text box: the user types into the handset's
 * native editor, which the box opens while it is active, and the typed text comes back to the
 * box when the editor ends.
 */
public class TextBox extends Screen {
    private final KivoTextBox m_box;
    private int m_constraints;

    public TextBox(String title, String text, int maxSize, int constraints) {
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        TextField.checkConstraints(constraints);
        String contents = text == null ? "" : text;
        m_box = new KivoTextBox(KivoComponent.AS_TEXTBOX);
        m_box.setAllowedLineBreak(true);
        m_box.setMaxSize(maxSize);
        if (contents.length() > m_box.getMaxSize() || !TextField.valid(contents, constraints)) {
            m_box.delete();
            throw new IllegalArgumentException();
        }
        applyConstraints(constraints);
        m_box.setText(contents);
        m_box.setCaretPosition(contents.length());
        setTitle(title);
    }

    KivoComponent body() {
        return m_box;
    }

    public void setTitle(String s) {
        super.setTitle(s);
        m_box.setTitle(s == null ? "" : s);
    }

    public String getString() {
        String text = m_box.getText();
        return text == null ? "" : text;
    }

    public void setString(String text) {
        replace(text == null ? "" : text);
    }

    public int getChars(char[] data) {
        if (data == null) {
            throw new NullPointerException();
        }
        String text = getString();
        if (data.length < text.length()) {
            throw new ArrayIndexOutOfBoundsException();
        }
        text.getChars(0, text.length(), data, 0);
        return text.length();
    }

    public void setChars(char[] data, int offset, int length) {
        if (data == null) {
            replace("");
            return;
        }
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        replace(new String(data, offset, length));
    }

    public void insert(String src, int position) {
        if (src == null) {
            throw new NullPointerException();
        }
        String text = getString();
        int at = position < 0 ? 0 : position > text.length() ? text.length() : position;
        String result = text.substring(0, at) + src + text.substring(at);
        check(result, m_constraints);
        synchronized (Display.s_eventLock) {
            m_box.insertText(src, at);
        }
        repaintScreen();
    }

    public void insert(char[] data, int offset, int length, int position) {
        if (data == null) {
            throw new NullPointerException();
        }
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        insert(new String(data, offset, length), position);
    }

    public void delete(int offset, int length) {
        String text = getString();
        if (offset < 0 || length < 0 || offset > text.length() - length) {
            throw new StringIndexOutOfBoundsException();
        }
        String result = text.substring(0, offset) + text.substring(offset + length);
        if (!TextField.valid(result, m_constraints)) {
            throw new IllegalArgumentException();
        }
        synchronized (Display.s_eventLock) {
            m_box.deleteText(offset, length);
        }
        repaintScreen();
    }

    public int getMaxSize() {
        return m_box.getMaxSize();
    }

    /** The maximum the handset grants, which may be less than asked; longer text is cut. */
    public int setMaxSize(int maxSize) {
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        String text = getString();
        if (text.length() > maxSize && !TextField.valid(text.substring(0, maxSize), m_constraints)) {
            throw new IllegalArgumentException();
        }
        int granted;
        synchronized (Display.s_eventLock) {
            granted = m_box.setMaxSize(maxSize);
            if (text.length() > granted) {
                m_box.setText(text.substring(0, granted));
            }
        }
        repaintScreen();
        return m_box.getMaxSize();
    }

    public int size() {
        return m_box.getTextLength();
    }

    public int getCaretPosition() {
        return m_box.getCaretPosition();
    }

    /** Text the new constraints refuse is cleared. */
    public void setConstraints(int constraints) {
        TextField.checkConstraints(constraints);
        synchronized (Display.s_eventLock) {
            applyConstraints(constraints);
            if (!TextField.valid(getString(), constraints)) {
                m_box.setText("");
            }
        }
        repaintScreen();
    }

    public int getConstraints() {
        return m_constraints;
    }

    public void setInitialInputMode(String characterSubset) {
        m_box.setInputModeText(characterSubset == null ? "" : characterSubset);
    }

    /** The user's text, committed by the native editor, came back: the commands return. */
    void componentEvent(KivoGUIEvent event) {
        if (event.eventID == GUI_VALUE_CHANGED) {
            showCommands();
        }
    }

    private void replace(String text) {
        check(text, m_constraints);
        synchronized (Display.s_eventLock) {
            m_box.setText(text);
            m_box.setCaretPosition(text.length());
        }
        repaintScreen();
    }

    private void check(String text, int constraints) {
        if (text.length() > getMaxSize() || !TextField.valid(text, constraints)) {
            throw new IllegalArgumentException();
        }
    }

    private void applyConstraints(int constraints) {
        m_constraints = constraints;
        TextField.applyConstraints(m_box, constraints);
    }
}
