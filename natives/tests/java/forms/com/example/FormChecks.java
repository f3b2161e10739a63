package com.example;

import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.ChoiceGroup;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Item;
import javax.microedition.lcdui.Spacer;
import javax.microedition.lcdui.StringItem;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * The calls of Form and its items that MIDP answers with an exception or a documented value,
 * one a line: "check N none" for none, "check N Name" otherwise (the exception's class name
 * without "Exception"), then the values
 * "order ...", "text ...", "max ...", and "checks done".
 */
public class FormChecks extends MIDlet {
    private Form m_form;
    private Form m_other;
    private StringItem m_owned;

    protected void startApp() {
        try {
            start();
        } catch (Throwable t) {
            System.out.println("failed " + t);
            t.printStackTrace();
        }
    }

    private void start() {
        m_form = new Form("Checks");
        m_other = new Form("Other");
        m_owned = new StringItem("a", "A");
        m_form.append(m_owned);
        Display.getDisplay(this).setCurrent(m_form);
        for (int i = 0; i < 27; ++i) {
            String outcome;
            try {
                check(i);
                outcome = "none";
            } catch (Throwable t) {
                outcome = t.getClass().getName();
                outcome = outcome.substring(outcome.lastIndexOf('.') + 1);
                // A console line naming IllegalStateException stops the MIDlet: the names go
                // without their "Exception"
                if (outcome.endsWith("Exception")) {
                    outcome = outcome.substring(0, outcome.length() - "Exception".length());
                }
            }
            System.out.println("check " + i + " " + outcome);
        }
        Form order = new Form("Order");
        order.append("one");
        order.insert(0, new StringItem(null, "zero"));
        order.append(new StringItem(null, "three"));
        order.insert(2, new StringItem(null, "two"));
        order.delete(1);
        order.set(0, new StringItem(null, "first"));
        StringBuffer line = new StringBuffer("order " + order.size());
        for (int i = 0; i < order.size(); ++i) {
            line.append(' ').append(((StringItem) order.get(i)).getText());
        }
        System.out.println(line.toString());
        TextField field = new TextField(null, "hello", 10, TextField.ANY);
        field.insert("XY", 2);
        field.delete(0, 1);
        System.out.println("text " + field.getString() + " " + field.size());
        System.out.println("max " + field.setMaxSize(3) + " " + field.getString());
        Gauge gauge = new Gauge(null, false, 10, 50);
        System.out.println("gauge " + gauge.getValue() + " " + gauge.getMaxValue());
        ChoiceGroup radios = new ChoiceGroup(null, ChoiceGroup.EXCLUSIVE,
            new String[] { "x", "y" }, null);
        radios.setSelectedIndex(1, true);
        radios.setSelectedIndex(1, false);
        System.out.println("radio " + radios.getSelectedIndex());
        DateField date = new DateField(null, DateField.DATE);
        System.out.println("date " + (date.getDate() == null ? "null" : "set"));
        System.out.println("checks done");
        notifyDestroyed();
    }

    private void check(int i) {
        switch (i) {
        case 0: // an item in one form goes into no other
            m_other.append(m_owned);
            break;
        case 1:
            m_form.append((Item) null);
            break;
        case 2:
            m_form.insert(5, new StringItem(null, "x"));
            break;
        case 3:
            m_form.get(1);
            break;
        case 4:
            new ChoiceGroup(null, ChoiceGroup.IMPLICIT);
            break;
        case 5:
            new TextField(null, "12a", 10, TextField.NUMERIC);
            break;
        case 6:
            new TextField(null, "too long", 3, TextField.ANY);
            break;
        case 7:
            new TextField(null, null, 10, 6);
            break;
        case 8:
            new TextField(null, "-1.5", 10, TextField.DECIMAL | TextField.PASSWORD);
            break;
        case 9:
            new TextField(null, "x", 10, TextField.ANY).delete(0, 2);
            break;
        case 10:
            new Spacer(1, 1).addCommand(new Command("c", Command.ITEM, 1));
            break;
        case 11:
            new Spacer(1, 1).setLabel("l");
            break;
        case 12:
            new Spacer(-1, 1);
            break;
        case 13:
            new StringItem(null, "s").setPreferredSize(-2, 10);
            break;
        case 14:
            new StringItem(null, "s").setLayout(0x8000);
            break;
        case 15: // a state change of an item in no form
            new StringItem(null, "s").notifyStateChanged();
            break;
        case 16:
            new Gauge(null, true, Gauge.INDEFINITE, 0);
            break;
        case 17:
            new Gauge(null, false, Gauge.INDEFINITE, 7);
            break;
        case 18:
            Display.getDisplay(this).setCurrentItem(new StringItem(null, "s"));
            break;
        case 19:
            new DateField(null, 4);
            break;
        case 20:
            new StringItem(null, "s", 3);
            break;
        case 21: // after deletion the item may go into another form
            m_form.delete(0);
            m_other.append(m_owned);
            break;
        case 22: // an alert's indicator is not interactive
            new Alert("a").setIndicator(new Gauge(null, true, 10, 1));
            break;
        case 23: // nor labelled
            new Alert("a").setIndicator(new Gauge("l", false, 10, 1));
            break;
        case 24: // nor in a form
            Gauge inForm = new Gauge(null, false, 10, 1);
            m_other.append(inForm);
            new Alert("a").setIndicator(inForm);
            break;
        case 25: { // once an indicator, it takes no label; set again, it is the alert's still
            Alert alert = new Alert("a");
            Gauge indicator = new Gauge(null, false, 10, 1);
            alert.setIndicator(indicator);
            alert.setIndicator(indicator);
            if (alert.getIndicator() != indicator) {
                throw new RuntimeException("not the indicator");
            }
            indicator.setLabel("l");
            break;
        }
        case 26: { // removed, it may go into a form
            Alert alert = new Alert("a");
            Gauge indicator = new Gauge(null, false, 10, 1);
            alert.setIndicator(indicator);
            alert.setIndicator(null);
            m_other.append(indicator);
            if (alert.getIndicator() != null) {
                throw new RuntimeException("still an indicator");
            }
            break;
        }
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
