package com.mivrel.micro.lcdui;

import java.lang.ref.WeakReference;
import java.util.Vector;

/**
 * The game canvases made to suppress the key callbacks of their game keys: GameCanvas lives in
 * another package than Canvas, which delivers the keys, so the flag is kept here. The canvases
 * are held weakly: a dropped one is collected as before.
 */
public final class SuppressedGameKeys {
    private static final Vector s_canvases = new Vector(); // WeakReference

    private SuppressedGameKeys() {
    }

    public static synchronized void add(Object canvas) {
        s_canvases.addElement(new WeakReference(canvas));
    }

    public static synchronized boolean contains(Object canvas) {
        for (int i = s_canvases.size() - 1; i >= 0; --i) {
            Object held = ((WeakReference) s_canvases.elementAt(i)).get();
            if (held == null) {
                s_canvases.removeElementAt(i);
            } else if (held == canvas) {
                return true;
            }
        }
        return false;
    }
}
