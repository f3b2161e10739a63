package com.example;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.CustomItem;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.StringItem;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * Forms of boxes of known sizes and layout directives, shown one after the other ("Next" on the
 * left soft key). Each box prints where the form put it on the screen: "at name x y w h". The
 * MIDlet prints "column W" (the form's width
 * less its scroll bar) and "form N" as each form is shown.
 */
public class FormRows extends MIDlet implements CommandListener {
    private final Command m_next = new Command("Next", Command.OK, 1);
    private int m_shown;
    private int m_column;

    protected void startApp() {
        m_column = new Form("").getWidth() - 6;
        System.out.println("column " + m_column);
        show();
    }

    private void show() {
        Form form = new Form("Rows");
        int w = m_column;
        if (m_shown == 0) {
            // One row: each box at the bottom of the row unless it asks otherwise
            form.append(new Box("a", 40, 20, 40, 20, 0));
            form.append(new Box("b", 40, 30, 40, 30, 0));
            form.append(new Box("c", 40, 20, 40, 20, Item.LAYOUT_TOP));
            form.append(new Box("d", 40, 20, 40, 20, Item.LAYOUT_VCENTER));
            // A new row at the right, then one centred, which the next box follows
            form.append(new Box("e", 40, 20, 40, 20,
                Item.LAYOUT_NEWLINE_BEFORE | Item.LAYOUT_RIGHT));
            form.append(new Box("f", 40, 20, 40, 20, Item.LAYOUT_CENTER));
            form.append(new Box("g", 40, 20, 40, 20, 0));
            // A box that does not fit goes to the next row
            form.append(new Box("h", 40, 20, w - 30, 20,
                Item.LAYOUT_NEWLINE_BEFORE | Item.LAYOUT_LEFT));
            form.append(new Box("i", 40, 20, 40, 20, 0));
        } else if (m_shown == 1) {
            // Expanding boxes share the room; a shrinking one gives way to its neighbour
            form.append(new Box("j", 40, 20, 40, 20,
                Item.LAYOUT_EXPAND | Item.LAYOUT_NEWLINE_AFTER));
            form.append(new Box("k", 30, 20, w, 20, Item.LAYOUT_SHRINK));
            form.append(new Box("l", 40, 20, 40, 20, Item.LAYOUT_NEWLINE_AFTER));
            // VEXPAND takes the row's height; VSHRINK does not make the row taller
            form.append(new Box("m", 40, 40, 40, 40, 0));
            form.append(new Box("n", 40, 20, 40, 20, Item.LAYOUT_VEXPAND));
            form.append(new Box("o", 40, 10, 40, 90, Item.LAYOUT_VSHRINK));
        } else {
            // A text field of MIDP 1.0 has a row of its own; with LAYOUT_2 it joins the row
            form.append(new Box("p", 40, 20, 40, 20, 0));
            form.append(new TextField(null, "old", 10, TextField.ANY));
            form.append(new Box("q", 40, 20, 40, 20, 0));
            TextField joins = new TextField(null, "new", 10, TextField.ANY);
            joins.setLayout(Item.LAYOUT_2);
            joins.setPreferredSize(60, -1);
            form.append(joins);
            form.append(new Box("r", 40, 20, 40, 20, 0));
            // A string that ends its line
            form.append(new StringItem(null, "Hi\n"));
            form.append(new Box("s", 40, 20, 40, 20, 0));
        }
        form.addCommand(m_next);
        form.setCommandListener(this);
        Display.getDisplay(this).setCurrent(form);
        System.out.println("form " + m_shown);
    }

    public void commandAction(Command c, Displayable d) {
        ++m_shown;
        show();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    /** A box that prints its place once for each place it is drawn at. */
    static final class Box extends CustomItem {
        private final String m_name;
        private final int m_minW, m_minH, m_prefW, m_prefH;
        private String m_last = "";

        Box(String name, int minW, int minH, int prefW, int prefH, int layout) {
            super(null);
            m_name = name;
            m_minW = minW;
            m_minH = minH;
            m_prefW = prefW;
            m_prefH = prefH;
            setLayout(layout);
        }

        protected int getMinContentWidth() {
            return m_minW;
        }

        protected int getMinContentHeight() {
            return m_minH;
        }

        protected int getPrefContentWidth(int height) {
            return m_prefW;
        }

        protected int getPrefContentHeight(int width) {
            return m_prefH;
        }

        protected void paint(Graphics g, int w, int h) {
            String at = "at " + m_name + " " + g.getTranslateX() + " " + g.getTranslateY() + " " + w
                + " " + h;
            if (!at.equals(m_last)) {
                m_last = at;
                System.out.println(at);
            }
            g.setColor(0x00FF00);
            g.fillRect(0, 0, w, h);
        }
    }
}
