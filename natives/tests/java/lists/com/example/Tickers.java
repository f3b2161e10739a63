package com.example;

import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.List;
import javax.microedition.lcdui.TextBox;
import javax.microedition.lcdui.Ticker;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * One Ticker set on a List and on a TextBox; the List is shown. It prints "ticker shown" with
 * whether both displayables hold the same ticker, then the ticker's calls.
 */
public class Tickers extends MIDlet {
    protected void startApp() {
        Ticker ticker = new Ticker("News: the ticker runs across the top of the screen");
        List list = new List("Headlines", List.IMPLICIT, new String[] { "One", "Two" }, null);
        TextBox box = new TextBox("Note", "", 10, TextField.ANY);
        list.setTicker(ticker);
        box.setTicker(ticker);
        Display.getDisplay(this).setCurrent(list);
        System.out.println("ticker shown " + (list.getTicker() == box.getTicker()));
        try {
            ticker.setString(null);
            System.out.println("null taken");
        } catch (NullPointerException e) {
            System.out.println("null refused, kept: " + ticker.getString().substring(0, 5));
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
