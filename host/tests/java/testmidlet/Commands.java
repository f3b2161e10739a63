// A MIDlet whose canvas offers commands on the soft keys and changes them as they run; it prints
// every command it is given and every key that reaches the canvas.
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

public class Commands extends MIDlet implements CommandListener {
    static class CommandCanvas extends Canvas {
        protected void paint(Graphics g) {
        }

        protected void keyPressed(int keyCode) {
            System.out.println("key pressed " + keyCode);
        }
    }

    private final CommandCanvas m_canvas = new CommandCanvas();
    // Added in this order: the screen command has the best priority but ranks after OK, and the
    // OK command of priority 1 goes before the one of priority 2
    private final Command m_menu = new Command("Menu", Command.SCREEN, 0);
    private final Command m_later = new Command("Later", Command.OK, 2);
    private final Command m_back = new Command("Back to the menu", Command.BACK, 1);
    private final Command m_go = new Command("Go", "Go ahead", Command.OK, 1);
    private final Command m_help = new Command("Help", "Help on the game", Command.HELP, 1);
    private final Command m_stop = new Command("Stop", Command.STOP, 1);

    protected void startApp() {
        System.out.println("Refused: " + refused(null, Command.OK) + refused("Nine", 9)
            + refused("Zero", 0) + refusedAdd());
        m_canvas.addCommand(m_menu);
        m_canvas.addCommand(m_later);
        m_canvas.addCommand(m_back);
        m_canvas.setCommandListener(this);
        Display.getDisplay(this).setCurrent(m_canvas);
        m_canvas.addCommand(m_go);
        m_canvas.addCommand(m_go);
        System.out.println("Commands shown");
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("command " + c.getLabel() + (d == m_canvas ? " on the canvas" : ""));
        if (c == m_go) {
            // The only other dismissing command finds the right key taken
            m_canvas.removeCommand(m_go);
            m_canvas.removeCommand(m_later);
            m_canvas.removeCommand(m_menu);
            m_canvas.addCommand(m_stop);
            m_canvas.addCommand(m_help);
            System.out.println("Commands changed");
        } else if (c == m_back) {
            m_canvas.removeCommand(m_back);
            m_canvas.removeCommand(m_stop);
            m_canvas.removeCommand(m_help);
            m_canvas.removeCommand(null);
            System.out.println("Commands removed");
        }
    }

    private static String refused(String label, int type) {
        try {
            new Command(label, type, 0);
            return "nothing ";
        } catch (NullPointerException e) {
            return "NPE ";
        } catch (IllegalArgumentException e) {
            return "IAE ";
        }
    }

    private String refusedAdd() {
        try {
            m_canvas.addCommand(null);
            return "nothing";
        } catch (NullPointerException e) {
            return "NPE";
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
