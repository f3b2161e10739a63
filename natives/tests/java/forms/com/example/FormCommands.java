package com.example;

import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.ItemCommandListener;
import javax.microedition.lcdui.ItemStateListener;
import javax.microedition.lcdui.StringItem;
import javax.microedition.midlet.MIDlet;

/**
 * A form of a hyperlink "Link" with the item command "Open", a busy gauge and a pop-up choice
 * "Pick" (X Y Z), with the form's own command "Exit". It prints "shown" once current; "Open"
 * prints "item Link Open", takes itself off the link and makes Pick the current item; each change
 * the listener hears prints "changed Pick flags"; "Exit" prints "exit" with the choice and
 * whether the link still has its command.
 */
public class FormCommands extends MIDlet implements CommandListener, ItemCommandListener,
                                                   ItemStateListener {
    private final Command m_open = new Command("Open", Command.ITEM, 1);
    private final Command m_exit = new Command("Exit", Command.EXIT, 1);
    private Form m_form;
    private StringItem m_link;
    private ChoiceGroup m_pick;
    private boolean m_linkHasOpen = true;

    protected void startApp() {
        m_form = new Form("Commands");
        m_link = new StringItem(null, "Link", Item.HYPERLINK);
        m_link.addCommand(m_open);
        m_link.setItemCommandListener(this);
        m_form.append(m_link);
        m_form.append(new Gauge("Busy", false, Gauge.INDEFINITE, Gauge.CONTINUOUS_RUNNING));
        m_pick = new ChoiceGroup("Pick", ChoiceGroup.POPUP, new String[] { "X", "Y", "Z" }, null);
        m_form.append(m_pick);
        m_form.addCommand(m_exit);
        m_form.setCommandListener(this);
        m_form.setItemStateListener(this);
        Display.getDisplay(this).setCurrent(m_form);
        System.out.println("shown " + m_pick.getSelectedIndex());
    }

    public void commandAction(Command c, Item item) {
        System.out.println("item " + ((StringItem) item).getText() + " " + c.getLabel());
        m_link.removeCommand(m_open);
        m_linkHasOpen = false;
        Display.getDisplay(this).setCurrentItem(m_pick);
    }

    public void itemStateChanged(Item item) {
        StringBuffer flags = new StringBuffer();
        for (int i = 0; i < m_pick.size(); ++i) {
            flags.append(m_pick.isSelected(i) ? '1' : '0');
        }
        System.out.println("changed " + item.getLabel() + " " + flags);
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("exit " + m_pick.getString(m_pick.getSelectedIndex()) + " "
            + m_linkHasOpen);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
