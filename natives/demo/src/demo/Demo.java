package demo;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.lcdui.TextBox;
import javax.microedition.lcdui.TextField;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

/**
 * The demo suite's MIDlet: shows the scene canvas, whose "Screens" command leads to a list of
 * the demo's screens: the scene again or a note to type into, under a ticker.
 */
public class Demo extends MIDlet implements CommandListener {
    private final Command m_screens = new Command("Screens", Command.SCREEN, 1);
    private final Command m_back = new Command("Back", Command.BACK, 1);
    private SceneCanvas m_canvas;
    private List m_list;
    private TextBox m_note;

    protected void startApp() {
        if (m_canvas == null) {
            m_canvas = new SceneCanvas();
            m_canvas.addCommand(m_screens);
            m_canvas.setCommandListener(this);
        }
        Display.getDisplay(this).setCurrent(m_canvas);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        Display display = Display.getDisplay(this);
        if (c == m_screens) {
            display.setCurrent(list());
        } else if (c == m_back) {
            display.setCurrent(d == m_note ? (Displayable) list() : m_canvas);
        } else if (c == List.SELECT_COMMAND) {
            display.setCurrent(m_list.getSelectedIndex() == 0 ? (Displayable) m_canvas : note());
        }
    }

    private List list() {
        if (m_list == null) {
            m_list = new List("Demo", List.IMPLICIT, new String[] { "Scene", "Note" }, null);
            m_list.setTicker(new Ticker("Mivrel runs MIDP 2.0 screens drawn by its toolkit"));
            m_list.addCommand(m_back);
            m_list.setCommandListener(this);
        }
        return m_list;
    }

    private TextBox note() {
        if (m_note == null) {
            m_note = new TextBox("Note", "Type here", 64, TextField.ANY);
            m_note.setTicker(m_list.getTicker());
            m_note.addCommand(m_back);
            m_note.setCommandListener(this);
        }
        return m_note;
    }

    /** The scene, for a caller that wants to watch it. */
    public SceneCanvas getCanvas() {
        return m_canvas;
    }
}
