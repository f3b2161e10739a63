package com.example;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.TextBox;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * A TextBox of the constraints "Lists-Kind" names (any, numeric or password) into which the
 * user types. It prints "textbox shown" once current, "typed N" each time the box's size changes
 * (the editor's text came back) and, at its "Done" command, what the box holds:
 * "text [T] size N caret C".
 */
public class TextBoxes extends MIDlet implements CommandListener, Runnable {
    private final Command m_done = new Command("Done", Command.OK, 1);
    private TextBox m_box;

    protected void startApp() {
        String kind = getAppProperty("Lists-Kind");
        int constraints = "numeric".equals(kind) ? TextField.NUMERIC
                : "password".equals(kind) ? TextField.ANY | TextField.PASSWORD : TextField.ANY;
        m_box = new TextBox("Type", "", 16, constraints);
        m_box.addCommand(m_done);
        m_box.setCommandListener(this);
        Display.getDisplay(this).setCurrent(m_box);
        System.out.println("textbox shown " + m_box.getConstraints());
        new Thread(this).start();
    }

    public void run() {
        int last = 0;
        for (;;) {
            int size = m_box.size();
            if (size != last) {
                System.out.println("typed " + size);
                last = size;
            }
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("text [" + m_box.getString() + "] size " + m_box.size() + " caret "
                + m_box.getCaretPosition());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
