package com.example;

import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.CustomItem;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.ItemCommandListener;
import javax.microedition.lcdui.ItemStateListener;
import javax.microedition.lcdui.Spacer;
import javax.microedition.lcdui.StringItem;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * A form of one item of each kind, in this order: a text "Intro", a text field "Name", radio
 * buttons "Size" (S M L), check boxes "Extras" (A B), an interactive gauge "Volume" (0..10), a
 * spacer, a button "Go" with a default command, a custom item "Pad" and a date field "When"
 * ("Forms-Kind: numeric" makes the field NUMERIC and PASSWORD). Before it is shown the MIDlet
 * sets the values itself (Ann, M, A, 6, 28 February 2020), which its listener must not hear. It
 * prints "shown" once current, each change its listener hears as "changed Label value", each
 * item command as "item Label Command" (Go then selects S and sets the volume to 3, unheard
 * too), the pad's traversals as "pad traverse D" and "pad out", each key it gets as "pad key N",
 * and at "Done" the values: "done name size extras volume".
 */
public class Forms extends MIDlet implements CommandListener, ItemStateListener,
                                            ItemCommandListener {
    private final Command m_done = new Command("Done", Command.OK, 1);
    private final Command m_go = new Command("Go", Command.ITEM, 1);
    private Form m_form;
    private TextField m_name;
    private ChoiceGroup m_size;
    private ChoiceGroup m_extras;
    private Gauge m_volume;
    private StringItem m_button;
    private DateField m_when;

    protected void startApp() {
        try {
            start();
        } catch (Throwable t) {
            System.out.println("failed " + t);
            t.printStackTrace();
        }
    }

    private void start() {
        m_form = new Form("Order");
        m_form.append(new StringItem(null, "Intro"));
        boolean numeric = "numeric".equals(getAppProperty("Forms-Kind"));
        m_name = new TextField("Name", "", 20,
            numeric ? TextField.NUMERIC | TextField.PASSWORD : TextField.ANY);
        m_form.append(m_name);
        m_size = new ChoiceGroup("Size", ChoiceGroup.EXCLUSIVE, new String[] { "S", "M", "L" },
            null);
        m_form.append(m_size);
        m_extras = new ChoiceGroup("Extras", ChoiceGroup.MULTIPLE, new String[] { "A", "B" }, null);
        m_form.append(m_extras);
        m_volume = new Gauge("Volume", true, 10, 5);
        m_form.append(m_volume);
        m_form.append(new Spacer(10, 4));
        m_button = new StringItem(null, "Go", Item.BUTTON);
        m_button.setDefaultCommand(m_go);
        m_button.setItemCommandListener(this);
        m_form.append(m_button);
        m_form.append(new Pad());
        m_when = new DateField("When", DateField.DATE);
        m_form.append(m_when);
        m_form.setItemStateListener(this);
        m_form.addCommand(m_done);
        m_form.setCommandListener(this);
        // The MIDlet's own changes: none of them reaches the listener
        m_name.setString(numeric ? "7" : "Ann");
        m_size.setSelectedIndex(1, true);
        m_extras.setSelectedIndex(0, true);
        m_volume.setValue(6);
        java.util.Calendar day = java.util.Calendar.getInstance();
        day.set(java.util.Calendar.YEAR, 2020);
        day.set(java.util.Calendar.MONTH, java.util.Calendar.FEBRUARY);
        day.set(java.util.Calendar.DAY_OF_MONTH, 28);
        m_when.setDate(day.getTime());
        Display.getDisplay(this).setCurrent(m_form);
        System.out.println("shown " + m_form.size());
    }

    public void itemStateChanged(Item item) {
        System.out.println("changed " + item.getLabel() + " " + value(item));
    }

    // Go: the MIDlet's own changes while the form is shown, which its listener must not hear
    public void commandAction(Command c, Item item) {
        System.out.println("item " + ((StringItem) item).getText() + " " + c.getLabel());
        m_size.setSelectedIndex(0, true);
        m_volume.setValue(3);
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("done " + value(m_name) + " " + value(m_size) + " " + value(m_extras)
            + " " + value(m_volume));
    }

    private static String value(Item item) {
        if (item instanceof TextField) {
            return ((TextField) item).getString();
        }
        if (item instanceof Gauge) {
            return String.valueOf(((Gauge) item).getValue());
        }
        if (item instanceof ChoiceGroup) {
            ChoiceGroup group = (ChoiceGroup) item;
            StringBuffer flags = new StringBuffer();
            for (int i = 0; i < group.size(); ++i) {
                flags.append(group.isSelected(i) ? '1' : '0');
            }
            return flags.toString();
        }
        if (item instanceof DateField) {
            java.util.Date date = ((DateField) item).getDate();
            if (date == null) {
                return "none";
            }
            java.util.Calendar c = java.util.Calendar.getInstance();
            c.setTime(date);
            return c.get(java.util.Calendar.YEAR) + "-" + (c.get(java.util.Calendar.MONTH) + 1)
                + "-" + c.get(java.util.Calendar.DAY_OF_MONTH);
        }
        return "?";
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    /** A square that takes the keys and keeps the focus for one traversal down. */
    static final class Pad extends CustomItem {
        private int m_inside;

        Pad() {
            super("Pad");
        }

        protected int getMinContentWidth() {
            return 20;
        }

        protected int getMinContentHeight() {
            return 20;
        }

        protected int getPrefContentWidth(int height) {
            return 40;
        }

        protected int getPrefContentHeight(int width) {
            return 20;
        }

        protected void paint(Graphics g, int w, int h) {
            g.setColor(0x0000FF);
            g.fillRect(0, 0, w, h);
        }

        protected boolean traverse(int dir, int w, int h, int[] rect) {
            System.out.println("pad traverse " + dir);
            if (dir == NONE) {
                m_inside = 0;
                return true;
            }
            return dir == javax.microedition.lcdui.Canvas.DOWN && m_inside++ == 0;
        }

        protected void traverseOut() {
            System.out.println("pad out");
        }

        protected void keyPressed(int keyCode) {
            System.out.println("pad key " + keyCode);
        }
    }
}
