package javax.microedition.lcdui;

import com.mivrel.kivo.KivoCheckBox;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoImplicitList;
import com.mivrel.kivo.KivoList;
import com.mivrel.kivo.KivoRadioButton;
import java.util.Vector;

/**
 * A screen of choices, drawn by the toolkit's list: an implicit list runs its select command
 * when the user chooses an element; exclusive and multiple lists keep the user's selection.
 */
public class List extends Screen implements Choice {
    public static final Command SELECT_COMMAND = new Command("", Command.SCREEN, 0);

    private final int m_type;
    private final KivoList m_list;
    private final Vector m_strings = new Vector();
    private final Vector m_images = new Vector();
    private final Vector m_fonts = new Vector();
    private Command m_selectCommand = SELECT_COMMAND;
    private int m_fitPolicy = TEXT_WRAP_DEFAULT;

    public List(String title, int listType) {
        this(title, listType, new String[0], null);
    }

    public List(String title, int listType, String[] stringElements, Image[] imageElements) {
        if (listType != IMPLICIT && listType != EXCLUSIVE && listType != MULTIPLE) {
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
        m_type = listType;
        if (listType == IMPLICIT) {
            m_list = new KivoImplicitList(KivoComponent.AS_LIST_IMPLICIT);
        } else if (listType == EXCLUSIVE) {
            m_list = new KivoRadioButton(KivoComponent.AS_LIST_EXCLUSIVE);
        } else {
            m_list = new KivoCheckBox(KivoComponent.AS_LIST_MULTIPLE);
        }
        setTitle(title);
        for (int i = 0; i < stringElements.length; ++i) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    KivoComponent body() {
        return m_list;
    }

    public int size() {
        return m_strings.size();
    }

    public String getString(int elementNum) {
        check(elementNum, size());
        return (String) m_strings.elementAt(elementNum);
    }

    public Image getImage(int elementNum) {
        check(elementNum, size());
        return (Image) m_images.elementAt(elementNum);
    }

    public int append(String stringPart, Image imagePart) {
        int at = size();
        insert(at, stringPart, imagePart);
        return at;
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        check(elementNum, size() + 1);
        if (stringPart == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            boolean wasEmpty = size() == 0;
            m_list.insertItem(elementNum);
            m_list.setText(elementNum, stringPart);
            m_strings.insertElementAt(stringPart, elementNum);
            m_images.insertElementAt(imagePart, elementNum);
            m_fonts.insertElementAt(null, elementNum);
            if (wasEmpty && m_type != MULTIPLE) {
                m_list.setSelected(0, true);
            }
            if (wasEmpty) {
                m_list.setFocusedIndex(0);
            }
        }
        repaintScreen();
    }

    public void delete(int elementNum) {
        check(elementNum, size());
        synchronized (Display.s_eventLock) {
            boolean wasSelected = m_list.isSelected(elementNum);
            m_list.removeItem(elementNum);
            m_strings.removeElementAt(elementNum);
            m_images.removeElementAt(elementNum);
            m_fonts.removeElementAt(elementNum);
            // An exclusive choice keeps one element selected
            if (wasSelected && m_type != MULTIPLE && size() > 0) {
                m_list.setSelected(elementNum < size() ? elementNum : size() - 1, true);
            }
        }
        repaintScreen();
    }

    public void deleteAll() {
        synchronized (Display.s_eventLock) {
            for (int i = size() - 1; i >= 0; --i) {
                m_list.removeItem(i);
            }
            m_strings.removeAllElements();
            m_images.removeAllElements();
            m_fonts.removeAllElements();
        }
        repaintScreen();
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        check(elementNum, size());
        if (stringPart == null) {
            throw new NullPointerException();
        }
        m_list.setText(elementNum, stringPart);
        m_strings.setElementAt(stringPart, elementNum);
        m_images.setElementAt(imagePart, elementNum);
        repaintScreen();
    }

    public boolean isSelected(int elementNum) {
        check(elementNum, size());
        return m_list.isSelected(elementNum);
    }

    public int getSelectedIndex() {
        if (m_type == MULTIPLE) {
            return -1;
        }
        return size() == 0 ? -1 : m_list.getSelectedIndex();
    }

    public int getSelectedFlags(boolean[] selectedArray_return) {
        if (selectedArray_return == null) {
            throw new NullPointerException();
        }
        if (selectedArray_return.length < size()) {
            throw new IllegalArgumentException();
        }
        int count = 0;
        for (int i = 0; i < selectedArray_return.length; ++i) {
            selectedArray_return[i] = i < size() && m_list.isSelected(i);
            if (selectedArray_return[i]) {
                ++count;
            }
        }
        return count;
    }

    public void setSelectedIndex(int elementNum, boolean selected) {
        check(elementNum, size());
        // Deselecting the element of an exclusive choice leaves it as it is
        if (m_type != MULTIPLE && !selected) {
            return;
        }
        m_list.setSelected(elementNum, selected);
        repaintScreen();
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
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
        repaintScreen();
    }

    public void setFitPolicy(int fitPolicy) {
        if (fitPolicy < TEXT_WRAP_DEFAULT || fitPolicy > TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
        m_fitPolicy = fitPolicy;
        m_list.setWrapPolicy(fitPolicy);
        repaintScreen();
    }

    public int getFitPolicy() {
        return m_fitPolicy;
    }

    public void setFont(int elementNum, Font font) {
        check(elementNum, size());
        m_fonts.setElementAt(font, elementNum);
    }

    public Font getFont(int elementNum) {
        check(elementNum, size());
        Font font = (Font) m_fonts.elementAt(elementNum);
        return font == null ? Font.getDefaultFont() : font;
    }

    public void setSelectCommand(Command command) {
        if (m_type != IMPLICIT) {
            return;
        }
        if (command == null) {
            m_selectCommand = null;
            return;
        }
        if (command != SELECT_COMMAND) {
            addCommand(command);
        }
        m_selectCommand = command;
    }

    public void removeCommand(Command cmd) {
        if (cmd != null && cmd == m_selectCommand) {
            m_selectCommand = null;
        }
        super.removeCommand(cmd);
    }

    // The user chose an element: an implicit list runs its select command
    void componentEvent(KivoGUIEvent event) {
        if (event.eventID == GUI_VALUE_CHANGED && m_type == IMPLICIT) {
            fireCommand(m_selectCommand);
        }
    }

    private static void check(int index, int limit) {
        if (index < 0 || index >= limit) {
            throw new IndexOutOfBoundsException();
        }
    }
}
