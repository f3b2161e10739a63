package javax.microedition.lcdui;

/** A screen shown over the MIDlet for a while; it needs no placeholder behind it. */
public class Alert extends Screen {
    private String m_title;

    public Alert(String title) {
        m_title = title;
    }

    public String getTitle() {
        return m_title;
    }
}
