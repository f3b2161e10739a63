package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.midlet.MIDlet;

import com.mivrel.util.SystemProperties;

/**
 * Marks the four corners of the screen it is given with 4 x 4 blocks: red top left, green top
 * right, blue bottom left, magenta bottom right. "Corners-Kind: game" draws them in a
 * GameCanvas's buffer and flushes it, again and again until a key; otherwise a Canvas paints
 * them.
 * "Corners-Full: yes" asks for full screen first; "Corners-Ask: yes" then asks the system
 * properties for the full screen's size, which must leave the layout alone.
 */
public class Corners extends MIDlet {
    static final int[] COLOURS = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF };

    static void mark(Graphics g, int width, int height) {
        g.setColor(0xFFFFFF);
        g.fillRect(0, 0, width, height);
        int[][] at = { { 0, 0 }, { width - 4, 0 }, { 0, height - 4 }, { width - 4, height - 4 } };
        for (int i = 0; i < 4; ++i) {
            g.setColor(COLOURS[i]);
            g.fillRect(at[i][0], at[i][1], 4, 4);
        }
    }

    protected void startApp() {
        boolean full = "yes".equals(getAppProperty("Corners-Full"));
        if ("game".equals(getAppProperty("Corners-Kind"))) {
            final MarkedGame game = new MarkedGame();
            game.setFullScreenMode(full);
            Display.getDisplay(this).setCurrent(game);
            new Thread() {
                public void run() {
                    game.run();
                }
            }.start();
        } else {
            MarkedCanvas canvas = new MarkedCanvas();
            canvas.setFullScreenMode(full);
            Display.getDisplay(this).setCurrent(canvas);
            if ("yes".equals(getAppProperty("Corners-Ask"))) {
                System.out.println("Full screen size " + SystemProperties.getFullScreenWidth()
                    + "x" + SystemProperties.getFullScreenHeight());
            }
            canvas.repaint();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}

class MarkedCanvas extends Canvas {
    protected void paint(Graphics g) {
        System.out.println("Canvas " + getWidth() + "x" + getHeight());
        Corners.mark(g, getWidth(), getHeight());
    }
}

/** Flushes its marked buffer every 50 ms until a key is pressed. */
class MarkedGame extends GameCanvas {
    private volatile boolean m_stopped;

    MarkedGame() {
        super(false);
    }

    protected void keyPressed(int keyCode) {
        m_stopped = true;
    }

    void run() {
        while (!m_stopped) {
            Corners.mark(getGraphics(), getWidth(), getHeight());
            flushGraphics();
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                return;
            }
        }
        System.out.println("Flushes stopped");
    }
}
