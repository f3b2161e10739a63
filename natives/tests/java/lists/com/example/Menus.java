package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * A displayable of more commands than soft keys: a Canvas of three ("Lists-Kind" canvas) or a
 * List of five (list). It prints "menu target shown" once current and each command its listener
 * hears as "command LABEL".
 */
public class Menus extends MIDlet implements CommandListener {
    protected void startApp() {
        Displayable shown;
        String[] labels;
        if ("list".equals(getAppProperty("Lists-Kind"))) {
            shown = new List("Five", List.IMPLICIT, new String[] { "Item" }, null);
            labels = new String[] { "First", "Second", "Third", "Fourth" };
        } else {
            shown = new Canvas() {
                protected void paint(Graphics g) {
                    g.setColor(0xFFFFFF);
                    g.fillRect(0, 0, getWidth(), getHeight());
                }
            };
            labels = new String[] { "First", "Second", "Third" };
        }
        for (int i = 0; i < labels.length; ++i) {
            shown.addCommand(new Command(labels[i], Command.SCREEN, i + 1));
        }
        if (shown instanceof List) {
            shown.addCommand(new Command("Back", Command.BACK, 1));
        }
        shown.setCommandListener(this);
        Display.getDisplay(this).setCurrent(shown);
        System.out.println("menu target shown");
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("command " + c.getLabel());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
