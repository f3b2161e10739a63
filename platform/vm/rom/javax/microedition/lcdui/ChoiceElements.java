package javax.microedition.lcdui;

import com.mivrel.kivo.KivoList;
import java.util.Vector;

/**
 * The elements of a List or a ChoiceGroup over the toolkit's list: their texts, images and fonts
 * kept beside the list's own items, and the rules of Choice that both follow.
 */
final class ChoiceElements {
    final int type;
    final KivoList list;
    private final Vector m_strings = new Vector();
    private final Vector m_images = new Vector();
    private final Vector m_fonts = new Vector();

    ChoiceElements(int type, KivoList list) {
        this.type = type;
        this.list = list;
    }

    /** The constructors' checks of their element arrays. */
    static void checkArrays(String[] stringElements, Image[] imageElements) {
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
    }

    static void check(int index, int limit) {
        if (index < 0 || index >= limit) {
            throw new IndexOutOfBoundsException();
        }
    }

    static void checkFitPolicy(int fitPolicy) {
        if (fitPolicy < Choice.TEXT_WRAP_DEFAULT || fitPolicy > Choice.TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
    }

    int size() {
        return m_strings.size();
    }

    String getString(int elementNum) {
        check(elementNum, size());
        return (String) m_strings.elementAt(elementNum);
    }

    Image getImage(int elementNum) {
        check(elementNum, size());
        return (Image) m_images.elementAt(elementNum);
    }

    void setFont(int elementNum, Font font) {
        check(elementNum, size());
        m_fonts.setElementAt(font, elementNum);
    }

    Font getFont(int elementNum) {
        check(elementNum, size());
        Font font = (Font) m_fonts.elementAt(elementNum);
        return font == null ? Font.getDefaultFont() : font;
    }

    /** The first element of a list that was empty is focused and, unless multiple, selected. */
    void insert(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.s_eventLock) {
            check(elementNum, size() + 1);
            if (stringPart == null) {
                throw new NullPointerException();
            }
            boolean wasEmpty = size() == 0;
            list.insertItem(elementNum);
            list.setText(elementNum, stringPart);
            m_strings.insertElementAt(stringPart, elementNum);
            m_images.insertElementAt(imagePart, elementNum);
            m_fonts.insertElementAt(null, elementNum);
            if (wasEmpty) {
                // A pop-up list is a list but no list box: it has no focused element
                if (type != Choice.POPUP) {
                    list.setFocusedIndex(0);
                }
                if (type != Choice.MULTIPLE) {
                    list.setSelected(0, true);
                }
            }
        }
    }

    void delete(int elementNum) {
        synchronized (Display.s_eventLock) {
            check(elementNum, size());
            boolean wasSelected = list.isSelected(elementNum);
            list.removeItem(elementNum);
            m_strings.removeElementAt(elementNum);
            m_images.removeElementAt(elementNum);
            m_fonts.removeElementAt(elementNum);
            // An exclusive choice keeps one element selected
            if (wasSelected && type != Choice.MULTIPLE && size() > 0) {
                list.setSelected(elementNum < size() ? elementNum : size() - 1, true);
            }
        }
    }

    void deleteAll() {
        synchronized (Display.s_eventLock) {
            for (int i = size() - 1; i >= 0; --i) {
                list.removeItem(i);
            }
            m_strings.removeAllElements();
            m_images.removeAllElements();
            m_fonts.removeAllElements();
        }
    }

    void set(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.s_eventLock) {
            check(elementNum, size());
            if (stringPart == null) {
                throw new NullPointerException();
            }
            list.setText(elementNum, stringPart);
            m_strings.setElementAt(stringPart, elementNum);
            m_images.setElementAt(imagePart, elementNum);
        }
    }

    /** Deselecting the element of an exclusive choice leaves it as it is. */
    void setSelectedIndex(int elementNum, boolean selected) {
        synchronized (Display.s_eventLock) {
            check(elementNum, size());
            if (type == Choice.MULTIPLE || selected) {
                list.setSelected(elementNum, selected);
            }
        }
    }

    /** An exclusive choice selects the first flagged element, or the first when none is. */
    void setSelectedFlags(boolean[] selectedArray) {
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
            if (type == Choice.MULTIPLE) {
                for (int i = 0; i < size(); ++i) {
                    list.setSelected(i, selectedArray[i]);
                }
                return;
            }
            int first = 0;
            for (int i = 0; i < size(); ++i) {
                if (selectedArray[i]) {
                    first = i;
                    break;
                }
            }
            list.setSelected(first, true);
        }
    }

    /** The toolkit's selection, one flag an element. */
    boolean[] selection() {
        synchronized (Display.s_eventLock) {
            boolean[] selected = new boolean[size()];
            for (int i = 0; i < selected.length; ++i) {
                selected[i] = list.isSelected(i);
            }
            return selected;
        }
    }

    /** Choice.getSelectedFlags over a selection, one flag an element. */
    static int copyFlags(boolean[] selection, boolean[] selectedArray_return) {
        if (selectedArray_return == null) {
            throw new NullPointerException();
        }
        if (selectedArray_return.length < selection.length) {
            throw new IllegalArgumentException();
        }
        int count = 0;
        for (int i = 0; i < selectedArray_return.length; ++i) {
            selectedArray_return[i] = i < selection.length && selection[i];
            if (selectedArray_return[i]) {
                ++count;
            }
        }
        return count;
    }
}
