package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

/**
 * Shows a canvas and waits for keys: the 5 key destroys the MIDlet when the key table answered
 * as the handset's does; any other outcome pauses it instead.
 */
public class Keys extends MIDlet {
    protected void startApp() {
        Display.getDisplay(this).setCurrent(new KeyCanvas(this));
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    void pressed(KeyCanvas canvas, int keyCode) {
        if (keyCode != Canvas.KEY_NUM5) {
            return;
        }
        boolean table = canvas.getKeyCode(Canvas.UP) == -1
            && canvas.getGameAction(-1) == Canvas.UP
            && canvas.getGameAction(Canvas.KEY_NUM5) == Canvas.FIRE
            && "UP".equals(canvas.getKeyName(-1))
            && canvas.getWidth() > 0
            && "yes".equals(getAppProperty("Keys-Check"))
            && getAppProperty("Keys-Absent") == null;
        if (table) {
            notifyDestroyed();
        } else {
            notifyPaused();
        }
    }
}

class KeyCanvas extends Canvas {
    private final Keys m_midlet;

    KeyCanvas(Keys midlet) {
        m_midlet = midlet;
    }

    protected void paint(Graphics g) {
    }

    protected void keyPressed(int keyCode) {
        m_midlet.pressed(this, keyCode);
    }
}
