package javax.microedition.lcdui;

import com.mivrel.kivo.KivoCheckBox;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoList;
import com.mivrel.kivo.KivoPopUpList;
import com.mivrel.kivo.KivoRadioButton;
import java.util.Vector;

/**
 * Choices in a form: radio buttons (exclusive), check boxes (multiple) or a pop-up list. The
 * selection the MIDlet knows is kept here, so only the user's changes reach the listener.
 */
public class ChoiceGroup extends Item implements Choice {
    private static final int AS_CHOICE_MULTIPLE = 260;
    private static final int AS_CHOICE_POPUP = 259;

    private final int m_type;
    private final KivoList m_list;
    private final Vector m_strings = new Vector();
    private final Vector m_images = new Vector();
    private final Vector m_fonts = new Vector();
    private boolean[] m_selected = new boolean[0];
    private int m_fitPolicy = TEXT_WRAP_DEFAULT;

    public ChoiceGroup(String label, int choiceType) {
        this(label, choiceType, new String[0], null);
    }

    public ChoiceGroup(String label, int choiceType, String[] stringElements,
        Image[] imageElements) {
        super(label);
        if (choiceType != EXCLUSIVE && choiceType != MULTIPLE && choiceType != POPUP) {
            throw new IllegalArgumentException();
        }
        if (stringElements == null) {
            throw new NullPointerException();
        }
        if (imageElements != null && imageElements.length != stringElements.length) {
            throw new IllegalArgumentException();
        }
        for (int i = 0; i < stringElements.length; ++i) {
            if (stringElements[i] == null) {
                throw new NullPointerException();
            }
        }
        m_type = choiceType;
        if (choiceType == EXCLUSIVE) {
            m_list = new KivoRadioButton(KivoComponent.AS_CHOICE_EXCLUSIVE);
        } else if (choiceType == MULTIPLE) {
            m_list = new KivoCheckBox(AS_CHOICE_MULTIPLE);
        } else {
            m_list = new KivoPopUpList(AS_CHOICE_POPUP);
        }
        // Focused, a group takes the keys at once and up and down leave it at its ends; a pop-up
        // opens on select
        m_list.setFocusPolicy(choiceType == POPUP ? 0 : 1);
        for (int i = 0; i < stringElements.length; ++i) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    public int size() {
        return m_strings.size();
    }

    public String getString(int elementNum) {
        checkIndex(elementNum, size());
        return (String) m_strings.elementAt(elementNum);
    }

    public Image getImage(int elementNum) {
        checkIndex(elementNum, size());
        return (Image) m_images.elementAt(elementNum);
    }

    public int append(String stringPart, Image imagePart) {
        synchronized (Display.s_eventLock) {
            int at = size();
            insert(at, stringPart, imagePart);
            return at;
        }
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.s_eventLock) {
            checkIndex(elementNum, size() + 1);
            if (stringPart == null) {
                throw new NullPointerException();
            }
            boolean wasEmpty = size() == 0;
            m_list.insertItem(elementNum);
            m_list.setText(elementNum, stringPart);
            m_strings.insertElementAt(stringPart, elementNum);
            m_images.insertElementAt(imagePart, elementNum);
            m_fonts.insertElementAt(null, elementNum);
            if (wasEmpty) {
                // A pop-up list is a list but no list box: it has no focused element
                if (m_type != POPUP) {
                    m_list.setFocusedIndex(0);
                }
                if (m_type != MULTIPLE) {
                    m_list.setSelected(0, true);
                }
            }
            remember();
        }
        invalidate();
    }

    public void delete(int elementNum) {
        synchronized (Display.s_eventLock) {
            checkIndex(elementNum, size());
            boolean wasSelected = m_list.isSelected(elementNum);
            m_list.removeItem(elementNum);
            m_strings.removeElementAt(elementNum);
            m_images.removeElementAt(elementNum);
            m_fonts.removeElementAt(elementNum);
            // An exclusive choice keeps one element selected
            if (wasSelected && m_type != MULTIPLE && size() > 0) {
                m_list.setSelected(elementNum < size() ? elementNum : size() - 1, true);
            }
            remember();
        }
        invalidate();
    }

    public void deleteAll() {
        synchronized (Display.s_eventLock) {
            for (int i = size() - 1; i >= 0; --i) {
                m_list.removeItem(i);
            }
            m_strings.removeAllElements();
            m_images.removeAllElements();
            m_fonts.removeAllElements();
            remember();
        }
        invalidate();
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.s_eventLock) {
            checkIndex(elementNum, size());
            if (stringPart == null) {
                throw new NullPointerException();
            }
            m_list.setText(elementNum, stringPart);
            m_strings.setElementAt(stringPart, elementNum);
            m_images.setElementAt(imagePart, elementNum);
        }
        invalidate();
    }

    public boolean isSelected(int elementNum) {
        synchronized (Display.s_eventLock) {
            checkIndex(elementNum, size());
            return m_selected[elementNum];
        }
    }

    public int getSelectedIndex() {
        synchronized (Display.s_eventLock) {
            if (m_type == MULTIPLE) {
                return -1;
            }
            for (int i = 0; i < m_selected.length; ++i) {
                if (m_selected[i]) {
                    return i;
                }
            }
            return -1;
        }
    }

    public int getSelectedFlags(boolean[] selectedArray_return) {
        if (selectedArray_return == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            if (selectedArray_return.length < size()) {
                throw new IllegalArgumentException();
            }
            int count = 0;
            for (int i = 0; i < selectedArray_return.length; ++i) {
                selectedArray_return[i] = i < size() && m_selected[i];
                if (selectedArray_return[i]) {
                    ++count;
                }
            }
            return count;
        }
    }

    public void setSelectedIndex(int elementNum, boolean selected) {
        synchronized (Display.s_eventLock) {
            checkIndex(elementNum, size());
            // Deselecting the element of an exclusive choice leaves it as it is
            if (m_type != MULTIPLE && !selected) {
                return;
            }
            m_list.setSelected(elementNum, selected);
            remember();
        }
        invalidate();
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            if (selectedArray.length < size()) {
                throw new IllegalArgumentException();
            }
            if (size() == 0) {
                return;
            }
            if (m_type == MULTIPLE) {
                for (int i = 0; i < size(); ++i) {
                    m_list.setSelected(i, selectedArray[i]);
                }
            } else {
                int first = 0;
                for (int i = 0; i < size(); ++i) {
                    if (selectedArray[i]) {
                        first = i;
                        break;
                    }
                }
                m_list.setSelected(first, true);
            }
            remember();
        }
        invalidate();
    }

    public void setFitPolicy(int fitPolicy) {
        if (fitPolicy < TEXT_WRAP_DEFAULT || fitPolicy > TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
        synchronized (Display.s_eventLock) {
            m_fitPolicy = fitPolicy;
            m_list.setWrapPolicy(fitPolicy);
        }
        invalidate();
    }

    public int getFitPolicy() {
        return m_fitPolicy;
    }

    public void setFont(int elementNum, Font font) {
        checkIndex(elementNum, size());
        m_fonts.setElementAt(font, elementNum);
    }

    public Font getFont(int elementNum) {
        checkIndex(elementNum, size());
        Font font = (Font) m_fonts.elementAt(elementNum);
        return font == null ? Font.getDefaultFont() : font;
    }

    KivoComponent content() {
        return m_list;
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

    // An open pop-up takes every key until it closes
    boolean keyRow(int kind, int row, int taken) {
        if (m_type == POPUP && m_list.getState() >= 3) {
            return true;
        }
        return super.keyRow(kind, row, taken);
    }

    // The toolkit reports a choice: it was the user's when the selection differs from the kept one
    boolean componentEvent(KivoGUIEvent event) {
        if (event.eventID != Screen.GUI_VALUE_CHANGED) {
            return false;
        }
        boolean[] before = m_selected;
        remember();
        for (int i = 0; i < before.length && i < m_selected.length; ++i) {
            if (before[i] != m_selected[i]) {
                invalidate();
                return true;
            }
        }
        return false;
    }

    // The toolkit's selection as the MIDlet knows it now
    private void remember() {
        boolean[] selected = new boolean[size()];
        for (int i = 0; i < selected.length; ++i) {
            selected[i] = m_list.isSelected(i);
        }
        m_selected = selected;
    }
}
