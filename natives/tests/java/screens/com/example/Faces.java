package com.example;

import javax.microedition.lcdui.Font;
import javax.microedition.midlet.MIDlet;

/** Prints the face the port gives for a monospace font: the benchmark glyph cache has one. */
public class Faces extends MIDlet {
    protected void startApp() {
        Font font = Font.getFont(Font.FACE_MONOSPACE, Font.STYLE_PLAIN, Font.SIZE_MEDIUM);
        System.out.println("Monospace face " + font.getFace());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
