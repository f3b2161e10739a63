package com.example;

import javax.microedition.io.Connector;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * Opens a socket to a closed port of 127.0.0.1, which the suite's domain leaves to the user:
 * from a thread of its own ("Lists-Kind" thread) or from its command's callback on the UI event
 * thread (command, at its "Open" command). Prints "asking" before the open, then what the open
 * did: "open refused by the user" for a SecurityException, "open allowed: CLASS" for the
 * exception of the closed port.
 */
public class Prompts extends MIDlet implements CommandListener, Runnable {
    private final Command m_open = new Command("Open", Command.SCREEN, 1);
    private List m_list;

    protected void startApp() {
        m_list = new List("Network", List.IMPLICIT, new String[] { "Socket" }, null);
        m_list.setCommandListener(this);
        Display.getDisplay(this).setCurrent(m_list);
        if ("thread".equals(getAppProperty("Lists-Kind"))) {
            System.out.println("prompts shown");
            new Thread(this).start();
        } else {
            m_list.addCommand(m_open);
            System.out.println("prompts shown");
        }
    }

    public void run() {
        System.out.println("asking");
        try {
            Connector.open("socket://127.0.0.1:1").close();
            System.out.println("open allowed: connected");
        } catch (SecurityException e) {
            System.out.println("open refused by the user");
        } catch (Exception e) {
            System.out.println("open allowed: " + e.getClass().getName());
        }
    }

    public void commandAction(Command c, Displayable d) {
        if (c == m_open) {
            run();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
