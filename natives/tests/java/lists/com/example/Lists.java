package com.example;

import javax.microedition.lcdui.Choice;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * A List of "Red", "Green" and "Blue" of the kind "Lists-Kind" names (implicit, exclusive or
 * multiple). It prints "shown" once current, each select command as "select N Text", and at its
 * "Done" command the selection: "selected N" for one choice, "flags F F F" for many.
 */
public class Lists extends MIDlet implements CommandListener {
    private final Command m_done = new Command("Done", Command.OK, 1);
    private List m_list;

    protected void startApp() {
        String kind = getAppProperty("Lists-Kind");
        int type = "exclusive".equals(kind) ? Choice.EXCLUSIVE
                : "multiple".equals(kind) ? Choice.MULTIPLE : Choice.IMPLICIT;
        m_list = new List("Colours", type, new String[] { "Red", "Green", "Blue" }, null);
        m_list.addCommand(m_done);
        m_list.setCommandListener(this);
        Display.getDisplay(this).setCurrent(m_list);
        System.out.println("shown " + m_list.size() + " " + m_list.getSelectedIndex());
    }

    public void commandAction(Command c, Displayable d) {
        if (c == List.SELECT_COMMAND) {
            int at = m_list.getSelectedIndex();
            System.out.println("select " + at + " " + m_list.getString(at));
        } else if (m_list.getSelectedIndex() >= 0) {
            System.out.println("selected " + m_list.getSelectedIndex());
        } else {
            boolean[] flags = new boolean[m_list.size()];
            m_list.getSelectedFlags(flags);
            StringBuffer line = new StringBuffer("flags");
            for (int i = 0; i < flags.length; ++i) {
                line.append(flags[i] ? " 1" : " 0");
            }
            System.out.println(line.toString());
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
