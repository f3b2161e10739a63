package javax.microedition.lcdui;

import com.mivrel.kivo.KivoCheckBox;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoImplicitList;
import com.mivrel.kivo.KivoList;
import com.mivrel.kivo.KivoRadioButton;

/**
 * A screen of choices, drawn by the toolkit's list: an implicit list runs its select command
 * when the user chooses an element; exclusive and multiple lists keep the user's selection.
 */
public class List extends Screen implements Choice {
    public static final Command SELECT_COMMAND = new Command("", Command.SCREEN, 0);

    private final int m_type;
    private final KivoList m_list;
    private final ChoiceElements m_elements;
    private Command m_selectCommand = SELECT_COMMAND;
    private int m_fitPolicy = TEXT_WRAP_DEFAULT;

    public List(String title, int listType) {
        this(title, listType, new String[0], null);
    }

    public List(String title, int listType, String[] stringElements, Image[] imageElements) {
        if (listType != IMPLICIT && listType != EXCLUSIVE && listType != MULTIPLE) {
            throw new IllegalArgumentException();
        }
        ChoiceElements.checkArrays(stringElements, imageElements);
        m_type = listType;
        if (listType == IMPLICIT) {
            m_list = new KivoImplicitList(KivoComponent.AS_LIST_IMPLICIT);
        } else if (listType == EXCLUSIVE) {
            m_list = new KivoRadioButton(KivoComponent.AS_LIST_EXCLUSIVE);
        } else {
            m_list = new KivoCheckBox(KivoComponent.AS_LIST_MULTIPLE);
        }
        m_elements = new ChoiceElements(listType, m_list);
        setTitle(title);
        for (int i = 0; i < stringElements.length; ++i) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    KivoComponent body() {
        return m_list;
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
        int at = size();
        insert(at, stringPart, imagePart);
        return at;
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        m_elements.insert(elementNum, stringPart, imagePart);
        repaintScreen();
    }

    public void delete(int elementNum) {
        m_elements.delete(elementNum);
        repaintScreen();
    }

    public void deleteAll() {
        m_elements.deleteAll();
        repaintScreen();
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        m_elements.set(elementNum, stringPart, imagePart);
        repaintScreen();
    }

    public boolean isSelected(int elementNum) {
        ChoiceElements.check(elementNum, size());
        return m_list.isSelected(elementNum);
    }

    public int getSelectedIndex() {
        if (m_type == MULTIPLE) {
            return -1;
        }
        return size() == 0 ? -1 : m_list.getSelectedIndex();
    }

    public int getSelectedFlags(boolean[] selectedArray_return) {
        return ChoiceElements.copyFlags(m_elements.selection(), selectedArray_return);
    }

    public void setSelectedIndex(int elementNum, boolean selected) {
        m_elements.setSelectedIndex(elementNum, selected);
        repaintScreen();
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        m_elements.setSelectedFlags(selectedArray);
        repaintScreen();
    }

    public void setFitPolicy(int fitPolicy) {
        ChoiceElements.checkFitPolicy(fitPolicy);
        m_fitPolicy = fitPolicy;
        m_list.setWrapPolicy(fitPolicy);
        repaintScreen();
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
}
