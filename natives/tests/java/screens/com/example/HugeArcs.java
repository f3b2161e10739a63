package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

/**
 * Draws the largest ellipses, arcs and round boxes there are, as a MIDlet animating a large
 * circle does every frame, then marks its top left corner green: the mark shows once the
 * shapes are drawn.
 */
public class HugeArcs extends MIDlet {
    protected void startApp() {
        Canvas canvas = new Canvas() {
            protected void paint(Graphics g) {
                final int max = Integer.MAX_VALUE;
                g.setColor(0xFFFFFF);
                g.fillRect(0, 0, getWidth(), getHeight());
                g.setColor(0x000000);
                for (int frame = 0; frame < 3; ++frame) {
                    g.drawArc(0, 0, max, max, 0, 360);
                    g.fillArc(0, 0, max, max, 0, 360);
                    g.drawArc(-max / 2, 0, max, max, 30, 200);
                    g.fillArc(-max / 2, 0, max, max, 30, 200);
                    g.drawRoundRect(0, 0, max, max, max, max);
                    g.fillRoundRect(0, 0, max, max, max, max);
                }
                g.setColor(0x00FF00);
                g.fillRect(0, 0, 4, 4);
                System.out.println("Arcs drawn");
            }
        };
        Display.getDisplay(this).setCurrent(canvas);
        canvas.repaint();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
