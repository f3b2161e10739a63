package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoTextBox;

/**
 * An editable text over the toolkit's text box: the select key opens the native editor, whose
 * text comes back when its end key closes it. The form's listener hears a text the user changed.
 */
public class TextField extends Item {
    public static final int ANY = 0;
    public static final int EMAILADDR = 1;
    public static final int NUMERIC = 2;
    public static final int PHONENUMBER = 3;
    public static final int URL = 4;
    public static final int DECIMAL = 5;
    public static final int PASSWORD = 0x10000;
    public static final int UNEDITABLE = 0x20000;
    public static final int SENSITIVE = 0x40000;
    public static final int NON_PREDICTIVE = 0x80000;
    public static final int INITIAL_CAPS_WORD = 0x100000;
    public static final int INITIAL_CAPS_SENTENCE = 0x200000;
    public static final int CONSTRAINT_MASK = 0xFFFF;

    private static final int MODIFIER_BITS = 0x3F0000;

    private String m_text = "";
    private int m_maxSize;
    private int m_constraints;
    private int m_caret;
    private KivoTextBox m_peer;

    public TextField(String label, String text, int maxSize, int constraints) {
        super(label);
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        checkConstraints(constraints);
        m_maxSize = maxSize;
        m_constraints = constraints;
        setString(text);
    }

    public String getString() {
        synchronized (Display.s_eventLock) {
            return m_text;
        }
    }

    public void setString(String text) {
        String value = text == null ? "" : text;
        if (value.length() > m_maxSize || !valid(value, m_constraints)) {
            throw new IllegalArgumentException();
        }
        store(value, value.length());
    }

    public int getChars(char[] data) {
        synchronized (Display.s_eventLock) {
            if (data == null) {
                throw new NullPointerException();
            }
            if (data.length < m_text.length()) {
                throw new ArrayIndexOutOfBoundsException();
            }
            m_text.getChars(0, m_text.length(), data, 0);
            return m_text.length();
        }
    }

    public void setChars(char[] data, int offset, int length) {
        if (data == null) {
            setString(null);
            return;
        }
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        setString(new String(data, offset, length));
    }

    public void insert(String src, int position) {
        if (src == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            int at = Math.max(0, Math.min(position, m_text.length()));
            String value = m_text.substring(0, at) + src + m_text.substring(at);
            if (value.length() > m_maxSize || !valid(value, m_constraints)) {
                throw new IllegalArgumentException();
            }
            store(value, at + src.length());
        }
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
        synchronized (Display.s_eventLock) {
            if (offset < 0 || length < 0 || offset > m_text.length() - length) {
                throw new StringIndexOutOfBoundsException();
            }
            String value = m_text.substring(0, offset) + m_text.substring(offset + length);
            if (!valid(value, m_constraints)) {
                throw new IllegalArgumentException();
            }
            store(value, offset);
        }
    }

    public int getMaxSize() {
        return m_maxSize;
    }

    public int setMaxSize(int maxSize) {
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        synchronized (Display.s_eventLock) {
            String value = m_text.length() > maxSize ? m_text.substring(0, maxSize) : m_text;
            if (!valid(value, m_constraints)) {
                throw new IllegalArgumentException();
            }
            m_maxSize = maxSize;
            if (m_peer != null) {
                m_peer.setMaxSize(maxSize);
            }
            store(value, Math.min(m_caret, value.length()));
            return m_maxSize;
        }
    }

    public int size() {
        return getString().length();
    }

    public int getCaretPosition() {
        synchronized (Display.s_eventLock) {
            return m_peer != null ? m_peer.getCaretPosition() : m_caret;
        }
    }

    public void setConstraints(int constraints) {
        checkConstraints(constraints);
        synchronized (Display.s_eventLock) {
            m_constraints = constraints;
            // A text the new constraints refuse is emptied
            String value = valid(m_text, constraints) ? m_text : "";
            if (m_peer != null) {
                showConstraints();
            }
            store(value, Math.min(m_caret, value.length()));
        }
    }

    public int getConstraints() {
        return m_constraints;
    }

    public void setInitialInputMode(String characterSubset) {
    }

    KivoComponent content() {
        if (m_peer == null) {
            m_peer = new KivoTextBox(KivoComponent.AS_TEXTFIELD);
            // Select opens the native editor, whose end key closes it
            m_peer.setFocusPolicy(0);
            m_peer.setMaxSize(m_maxSize);
            showConstraints();
            m_peer.setText(m_text);
            m_peer.setCaretPosition(m_caret);
        }
        return m_peer;
    }

    boolean focusable() {
        return true;
    }

    boolean fillsWidth() {
        return true;
    }

    boolean selectsDefault() {
        return false;
    }

    // The editor closed with the user's text: a change is the listener's
    boolean componentEvent(KivoGUIEvent event) {
        if (event.eventID != Screen.GUI_VALUE_CHANGED || m_peer == null) {
            return false;
        }
        String shown = m_peer.getText();
        if (shown == null) {
            shown = "";
        }
        m_caret = m_peer.getCaretPosition();
        if (shown.equals(m_text)) {
            return false;
        }
        m_text = shown;
        invalidate();
        return true;
    }

    private void store(String value, int caret) {
        synchronized (Display.s_eventLock) {
            m_text = value;
            m_caret = caret;
            if (m_peer != null) {
                m_peer.setText(value);
                m_peer.setCaretPosition(caret);
            }
        }
        invalidate();
    }

    private void showConstraints() {
        applyConstraints(m_peer, m_constraints);
    }

    /** Puts the constraints on a toolkit text box: its kind and each modifier. */
    static void applyConstraints(KivoTextBox box, int c) {
        box.setConstraints(c & CONSTRAINT_MASK);
        box.setPassword((c & PASSWORD) != 0);
        box.setEditable((c & UNEDITABLE) == 0);
        box.setSensitive((c & SENSITIVE) != 0);
        box.setPredictive((c & NON_PREDICTIVE) == 0);
        box.setCapitalMode(
            (c & INITIAL_CAPS_WORD) != 0 ? 1 : (c & INITIAL_CAPS_SENTENCE) != 0 ? 2 : 0);
    }

    static void checkConstraints(int constraints) {
        if ((constraints & CONSTRAINT_MASK) > DECIMAL || (constraints & ~(CONSTRAINT_MASK
                                                                           | MODIFIER_BITS)) != 0) {
            throw new IllegalArgumentException();
        }
    }

    /**
     * Whether the text is one the constraints allow: an empty text always; NUMERIC an optional
     * minus and digits, DECIMAL with one point too; PHONENUMBER digits, "+", "*" and "#"; and
     * then what the handset's own check of the kind takes.
     */
    static boolean valid(String text, int constraints) {
        int kind = constraints & CONSTRAINT_MASK;
        int n = text.length();
        if (n == 0) {
            return true;
        }
        if (kind == NUMERIC || kind == DECIMAL) {
            int start = text.charAt(0) == '-' ? 1 : 0;
            int digits = 0;
            int points = 0;
            for (int i = start; i < n; ++i) {
                char c = text.charAt(i);
                if (c >= '0' && c <= '9') {
                    ++digits;
                } else if (c == '.' && kind == DECIMAL && points == 0) {
                    ++points;
                } else {
                    return false;
                }
            }
            if (digits == 0) {
                return false;
            }
        }
        if (kind == PHONENUMBER) {
            for (int i = 0; i < n; ++i) {
                if ("0123456789+*#".indexOf(text.charAt(i)) < 0) {
                    return false;
                }
            }
        }
        return KivoTextBox.verifyString(text, kind);
    }
}
