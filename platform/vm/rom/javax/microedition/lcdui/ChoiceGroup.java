package javax.microedition.lcdui;

import com.mivrel.kivo.KivoCheckBox;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoList;
import com.mivrel.kivo.KivoPopUpList;
import com.mivrel.kivo.KivoRadioButton;

/**
 * Choices in a form: radio buttons (exclusive), check boxes (multiple) or a pop-up list. The
 * selection the MIDlet knows is kept here, so only the user's changes reach the listener.
 */
public class ChoiceGroup extends Item implements Choice {
    private static final int AS_CHOICE_MULTIPLE = 260;
    private static final int AS_CHOICE_POPUP = 259;

    private final int m_type;
    private final KivoList m_list;
    private final ChoiceElements m_elements;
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
        ChoiceElements.checkArrays(stringElements, imageElements);
        m_type = choiceType;
        if (choiceType == EXCLUSIVE) {
            m_list = new KivoRadioButton(KivoComponent.AS_CHOICE_EXCLUSIVE);
        } else if (choiceType == MULTIPLE) {
            m_list = new KivoCheckBox(AS_CHOICE_MULTIPLE);
        } else {
            m_list = new KivoPopUpList(AS_CHOICE_POPUP);
        }
        m_elements = new ChoiceElements(choiceType, m_list);
        // Focused, a group takes the keys at once and up and down leave it at its ends; a pop-up
        // opens on select
        m_list.setFocusPolicy(choiceType == POPUP ? 0 : 1);
        for (int i = 0; i < stringElements.length; ++i) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    public int size() {
        return m_elements.size();
    }

    public String getString(int elementNum) {
        return m_elements.getString(elementNum);
    }

    public Image getImage(int elementNum) {
        return m_elements.getImage(elementNum);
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
            m_elements.insert(elementNum, stringPart, imagePart);
            remember();
        }
        invalidate();
    }

    public void delete(int elementNum) {
        synchronized (Display.s_eventLock) {
            m_elements.delete(elementNum);
            remember();
        }
        invalidate();
    }

    public void deleteAll() {
        synchronized (Display.s_eventLock) {
            m_elements.deleteAll();
            remember();
        }
        invalidate();
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        m_elements.set(elementNum, stringPart, imagePart);
        invalidate();
    }

    public boolean isSelected(int elementNum) {
        synchronized (Display.s_eventLock) {
            ChoiceElements.check(elementNum, size());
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
        synchronized (Display.s_eventLock) {
            return ChoiceElements.copyFlags(m_selected, selectedArray_return);
        }
    }

    public void setSelectedIndex(int elementNum, boolean selected) {
        synchronized (Display.s_eventLock) {
            m_elements.setSelectedIndex(elementNum, selected);
            remember();
        }
        invalidate();
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        synchronized (Display.s_eventLock) {
            m_elements.setSelectedFlags(selectedArray);
            remember();
        }
        invalidate();
    }

    public void setFitPolicy(int fitPolicy) {
        ChoiceElements.checkFitPolicy(fitPolicy);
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
        m_elements.setFont(elementNum, font);
    }

    public Font getFont(int elementNum) {
        return m_elements.getFont(elementNum);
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
        m_selected = m_elements.selection();
    }
}
