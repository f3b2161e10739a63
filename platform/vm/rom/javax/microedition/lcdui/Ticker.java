package javax.microedition.lcdui;

/** A line of text that runs across a displayable; the handset shows no ticker of its own. */
public class Ticker {
    private String m_string;

    public Ticker(String str) {
        setString(str);
    }

    public void setString(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        m_string = str;
    }

    public String getString() {
        return m_string;
    }
}
