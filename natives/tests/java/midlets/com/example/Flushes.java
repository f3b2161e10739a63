package com.example;

import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.midlet.MIDlet;

/**
 * A game paced by flushGraphics: a thread flushes as fast as the flushes return until any key,
 * which prints "flushes N" and destroys the MIDlet. A key that comes before the first flush has
 * returned (the thread not yet scheduled on a busy machine) waits for it: the count says how
 * many flushes the paints let through, never how quickly the thread started.
 */
public class Flushes extends MIDlet {
    volatile boolean running = true;
    volatile int flushes;

    protected void startApp() {
        final FlushCanvas canvas = new FlushCanvas(this);
        Display.getDisplay(this).setCurrent(canvas);
        new Thread() {
            public void run() {
                Graphics g = canvas.graphics();
                while (running) {
                    g.setColor(flushes * 13);
                    g.fillRect(0, 0, 10, 10);
                    canvas.flushGraphics();
                    flushes++;
                }
            }
        }.start();
    }

    void stop() {
        while (flushes == 0) {
            try {
                Thread.sleep(1);
            } catch (InterruptedException e) {
                break;
            }
        }
        running = false;
        System.out.println("flushes " + flushes);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}

class FlushCanvas extends GameCanvas {
    private final Flushes midlet;

    FlushCanvas(Flushes midlet) {
        super(false);
        this.midlet = midlet;
    }

    Graphics graphics() {
        return getGraphics();
    }

    protected void keyPressed(int keyCode) {
        midlet.stop();
    }
}
