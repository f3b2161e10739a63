package javax.microedition.lcdui;

/** A screen of items. */
public class Form extends Screen {
    private String m_title;

    public Form(String title) {
        m_title = title;
    }

    public String getTitle() {
        return m_title;
    }
}
