package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.Ticker;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.lcdui.game.LayerManager;
import javax.microedition.lcdui.game.Sprite;
import javax.microedition.midlet.MIDlet;

/**
 * The canvas events as the host's keys drive them, in the order the test posts them: 1 throws
 * from keyPressed; Back is asked its game action and name; 4 holds a key callback while another
 * thread asks for a paint; 9 asks A for a paint and shows B, whose release must not reach B; 3
 * on B shows A again and repaints it; 7 shows a GameCanvas that suppresses game keys, 2 (UP) must
 * not reach it, 0 shows A; 5 checks the rest after the repaints and destroys the MIDlet when all
 * held, else pauses it.
 */
public class Probe extends MIDlet {
    final StringBuffer failures = new StringBuffer();
    Display display;
    ProbeCanvas a;
    ProbeCanvas b;
    GameCanvas game;
    volatile boolean inKey;
    boolean backSeen;
    int paintsOnReturn = -1;

    protected void startApp() {
        display = Display.getDisplay(this);
        a = new ProbeCanvas(this, "A");
        b = new ProbeCanvas(this, "B");
        display.setCurrent(a);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    void fail(String what) {
        failures.append(what).append("; ");
    }

    void pressed(ProbeCanvas canvas, int keyCode) {
        if (canvas == b) {
            if (keyCode == Canvas.KEY_NUM3) {
                display.setCurrent(a);
                paintsOnReturn = a.paints;
                for (int i = 0; i < 5; i++) {
                    a.repaint();
                }
            }
            return;
        }
        switch (keyCode) {
        case Canvas.KEY_NUM1:
            throw new RuntimeException("from keyPressed");
        case Canvas.KEY_NUM4:
            holdKey();
            return;
        case Canvas.KEY_NUM9:
            a.repaint();
            display.setCurrent(b);
            return;
        case Canvas.KEY_NUM7:
            game = new SuppressingCanvas(this);
            display.setCurrent(game);
            return;
        case Canvas.KEY_NUM5:
            display.callSerially(new Runnable() {
                public void run() {
                    check();
                }
            });
            return;
        default:
            if (keyCode < 0 || keyCode > 255) {
                try {
                    backSeen = canvas.getGameAction(keyCode) == 0
                            && canvas.getKeyName(keyCode) != null;
                } catch (IllegalArgumentException e) {
                    fail("the code " + keyCode + " refused");
                }
            }
        }
    }

    // A paint asked for from another thread waits until this callback has returned
    private void holdKey() {
        inKey = true;
        new Thread() {
            public void run() {
                a.repaint();
                a.serviceRepaints();
            }
        }.start();
        try {
            Thread.sleep(100);
        } catch (InterruptedException e) {
            fail("interrupted");
        }
        inKey = false;
    }

    void check() {
        if (!backSeen) {
            fail("no Back");
        }
        if (paintsOnReturn < 0 || a.paints <= paintsOnReturn) {
            fail("A not repainted after its return");
        }
        try {
            a.getKeyCode(0);
            fail("getKeyCode(0)");
        } catch (IllegalArgumentException e) {
            // as it must
        }
        try {
            Image.createImage(new byte[] { 1, 2, 3, 4 }, 0, 4);
            fail("bad bytes decoded");
        } catch (IllegalArgumentException e) {
            // as it must
        }
        int[] pixels = new int[6];
        Image.createImage(3, 2).getRGB(pixels, 0, 3, 0, 0, 3, 2);
        for (int i = 0; i < pixels.length; i++) {
            if (pixels[i] != 0xFFFFFFFF) {
                fail("new image not white: " + Integer.toHexString(pixels[i]));
                break;
            }
        }
        LayerManager layers = new LayerManager();
        Sprite sprite = new Sprite(Image.createImage(2, 2));
        layers.append(sprite);
        try {
            layers.insert(sprite, 1);
            fail("insert past the end");
        } catch (IndexOutOfBoundsException e) {
            if (layers.getSize() != 1) {
                fail("failed insert took the layer out");
            }
        }
        // Frame 33 of 1000-pixel frames starts at x = 33000
        int[] strip = new int[34000];
        for (int i = 0; i < strip.length; i++) {
            strip[i] = i >= 33000 ? 0xFFFF0000 : 0xFF0000FF;
        }
        Sprite wide = new Sprite(Image.createRGBImage(strip, 34000, 1, false), 1000, 1);
        wide.setFrame(33);
        Image shown = Image.createImage(1000, 1);
        wide.paint(shown.getGraphics());
        int[] pixel = new int[1];
        shown.getRGB(pixel, 0, 1, 500, 0, 1, 1);
        if (pixel[0] != 0xFFFF0000) {
            fail("frame 33 painted " + Integer.toHexString(pixel[0]));
        }
        try {
            Image dot = Image.createImage("dot.png");
            dot.getRGB(pixel, 0, 1, 0, 0, 1, 1);
            if (pixel[0] != 0xFFFF0000) {
                fail("dot.png read " + Integer.toHexString(pixel[0]));
            }
        } catch (java.io.IOException e) {
            fail("dot.png not found");
        }
        // The multimedia API is in the ROM, so its properties announce it.
        if (!"1.1".equals(System.getProperty("microedition.media.version"))
                || !"true".equals(System.getProperty("supports.mixing"))
                || !"1.0".equals(System.getProperty("microedition.jtwi.version"))) {
            fail("media not announced: " + System.getProperty("microedition.media.version") + " "
                    + System.getProperty("supports.mixing") + " "
                    + System.getProperty("microedition.jtwi.version"));
        }
        if (System.getProperty("microedition.profiles") == null) {
            fail("no profiles");
        }
        if (display.getColor(Display.COLOR_BACKGROUND) == display.getColor(Display.COLOR_FOREGROUND)
                || display.getBestImageWidth(Display.LIST_ELEMENT) <= 0
                || !a.hasRepeatEvents() || !a.isDoubleBuffered()) {
            fail("display answers");
        }
        a.setTitle("title");
        a.setTicker(new Ticker("tick"));
        if (!"title".equals(a.getTitle()) || !"tick".equals(a.getTicker().getString())) {
            fail("title or ticker");
        }
        if (failures.length() == 0) {
            notifyDestroyed();
        } else {
            System.out.println("PROBE FAILED: " + failures);
            notifyPaused();
        }
    }
}

class ProbeCanvas extends Canvas {
    private final Probe m_probe;
    private final String m_name;
    int paints;

    ProbeCanvas(Probe probe, String name) {
        m_probe = probe;
        m_name = name;
    }

    protected void paint(Graphics g) {
        if (m_probe.inKey) {
            m_probe.fail("paint of " + m_name + " during a key callback");
        }
        paints++;
    }

    protected void keyPressed(int keyCode) {
        m_probe.pressed(this, keyCode);
    }

    protected void keyReleased(int keyCode) {
        if (this != m_probe.a && keyCode == Canvas.KEY_NUM9) {
            m_probe.fail("the release of 9 reached " + m_name);
        }
    }
}

class SuppressingCanvas extends GameCanvas {
    private final Probe m_probe;

    SuppressingCanvas(Probe probe) {
        super(true);
        m_probe = probe;
    }

    protected void keyPressed(int keyCode) {
        if (getGameAction(keyCode) != 0) {
            m_probe.fail("game key " + keyCode + " delivered");
        } else if (keyCode == Canvas.KEY_NUM0) {
            m_probe.display.setCurrent(m_probe.a);
        }
    }
}
