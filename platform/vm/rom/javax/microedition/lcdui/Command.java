package javax.microedition.lcdui;

/** A command a displayable offers on its soft keys: labels, a type and a priority. */
public class Command {
    public static final int SCREEN = 1;
    public static final int BACK = 2;
    public static final int CANCEL = 3;
    public static final int OK = 4;
    public static final int HELP = 5;
    public static final int STOP = 6;
    public static final int EXIT = 7;
    public static final int ITEM = 8;

    private final String m_label;
    private final String m_longLabel;
    private final int m_type;
    private final int m_priority;

    public Command(String label, int commandType, int priority) {
        this(label, null, commandType, priority);
    }

    public Command(String shortLabel, String longLabel, int commandType, int priority) {
        if (shortLabel == null) {
            throw new NullPointerException();
        }
        if (commandType < SCREEN || commandType > ITEM) {
            throw new IllegalArgumentException();
        }
        m_label = shortLabel;
        m_longLabel = longLabel;
        m_type = commandType;
        m_priority = priority;
    }

    public String getLabel() {
        return m_label;
    }

    public String getLongLabel() {
        return m_longLabel;
    }

    public int getCommandType() {
        return m_type;
    }

    public int getPriority() {
        return m_priority;
    }
}
