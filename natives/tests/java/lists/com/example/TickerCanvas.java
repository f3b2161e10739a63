package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

/**
 * A canvas painted blue all over its area; "Tick" (the left soft key) sets a ticker on it, and
 * takes it off the second time. It prints "height H" once shown and after each Tick, and
 * "size W H" for each sizeChanged.
 */
public class TickerCanvas extends MIDlet implements CommandListener {
    private final Command m_tick = new Command("Tick", Command.SCREEN, 1);
    private Blue m_canvas;

    protected void startApp() {
        m_canvas = new Blue();
        m_canvas.addCommand(m_tick);
        m_canvas.setCommandListener(this);
        Display.getDisplay(this).setCurrent(m_canvas);
        System.out.println("height " + m_canvas.getHeight());
    }

    public void commandAction(Command c, Displayable d) {
        m_canvas.setTicker(m_canvas.getTicker() == null
                ? new Ticker("News: the ticker runs across the top of the canvas")
                : null);
        System.out.println("height " + m_canvas.getHeight());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static final class Blue extends Canvas {
        protected void paint(Graphics g) {
            g.setColor(0x0000FF);
            g.fillRect(0, 0, getWidth(), getHeight());
        }

        protected void sizeChanged(int w, int h) {
            System.out.println("size " + w + " " + h);
        }
    }
}
