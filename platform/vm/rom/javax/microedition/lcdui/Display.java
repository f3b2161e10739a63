package javax.microedition.lcdui;

import com.mivrel.security.midp20.DialogEventThread;
import java.util.Hashtable;
import java.util.Vector;
import javax.microedition.midlet.MIDlet;

/**
 * The MIDlet's display: the current displayable and the handset's effects. The UI event thread
 * hands the events to the current displayable under one lock, which a paint holds too: paint,
 * key, pen and command callbacks never overlap, and one that throws ends only itself.
 */
public class Display {
    public static final int LIST_ELEMENT = 1;
    public static final int CHOICE_GROUP_ELEMENT = 2;
    public static final int ALERT = 3;
    public static final int COLOR_BACKGROUND = 0;
    public static final int COLOR_FOREGROUND = 1;
    public static final int COLOR_HIGHLIGHTED_BACKGROUND = 2;
    public static final int COLOR_HIGHLIGHTED_FOREGROUND = 3;
    public static final int COLOR_BORDER = 4;
    public static final int COLOR_HIGHLIGHTED_BORDER = 5;

    // The handset's colours, by the COLOR_ constants
    private static final int[] COLORS = { 0xFFFFFF, 0x000000, 0x0000A0, 0xFFFFFF, 0x000000,
            0x0000A0 };
    private static final int ICON_SIDE = 16;

    static final Object s_eventLock = new Object();
    private static Display s_display;
    static Displayable s_current;
    private static final Vector s_serial = new Vector(); // Runnables of callSerially
    // The displayable each held key row was pressed on: its release goes there or nowhere
    private static final Hashtable s_pressedOn = new Hashtable();

    private Display() {
        nativeRegisterNullDisplayable();
        // The permission questions of the MIDlet's connections are shown by their own thread
        DialogEventThread.startOnce();
    }

    public static Display getDisplay(MIDlet midlet) {
        if (midlet == null) {
            throw new NullPointerException();
        }
        if (s_display == null) {
            s_display = new Display();
        }
        return s_display;
    }

    public Displayable getCurrent() {
        return s_current;
    }

    public void setCurrent(Displayable next) {
        if (next instanceof Alert && next != s_current) {
            // After an alert the display comes back to what it shows now
            ((Alert) next).showAlert(s_current);
        }
        show(next);
    }

    /** Shows the alert, then nextDisplayable once it is dismissed. */
    public void setCurrent(Alert alert, Displayable nextDisplayable) {
        if (alert == null || nextDisplayable == null) {
            throw new NullPointerException();
        }
        if (nextDisplayable instanceof Alert) {
            throw new IllegalArgumentException();
        }
        alert.showAlert(nextDisplayable);
        show(alert);
    }

    /** Shows the form that holds the item, with the focus on the item and the item in view. */
    public void setCurrentItem(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        Screen owner = item.m_owner;
        if (!(owner instanceof Form)) {
            throw new IllegalStateException();
        }
        setCurrent(owner);
        ((Form) owner).focusItem(item);
    }

    /** The display of the running MIDlet, null before it asked for one. */
    static Display getShownDisplay() {
        return s_display;
    }

    static void callSeriallyOnDisplay(Runnable r) {
        if (s_display != null) {
            s_display.callSerially(r);
        }
    }

    private void show(Displayable next) {
        Displayable shown = s_current;
        if (next == null || next == shown) {
            return;
        }
        if (shown != null) {
            synchronized (s_eventLock) {
                Displayable.discardMenu();
            }
            shown.hideNotify();
        }
        s_current = next;
        if (nativeIsNormalDisplayable(next)) {
            nativeResetSoftkeyStates();
        }
        next.showCommands();
        next.showNotify();
        next.shown();
    }

    /** Runs r on the UI event thread after the repaints pending now. */
    public void callSerially(Runnable r) {
        if (r == null) {
            return;
        }
        synchronized (s_serial) {
            s_serial.addElement(r);
        }
        UiEventHandler.nativePostMidpEvent(Canvas.EVENT_REPAINT, 0, 0, 0, 0);
    }

    public int getColor(int colorSpecifier) {
        if (colorSpecifier < 0 || colorSpecifier >= COLORS.length) {
            throw new IllegalArgumentException();
        }
        return COLORS[colorSpecifier];
    }

    public int getBorderStyle(boolean highlighted) {
        return highlighted ? Graphics.SOLID : Graphics.DOTTED;
    }

    public int getBestImageWidth(int imageType) {
        return bestImageSide(imageType, Canvas.nativeGetScreenWidth());
    }

    public int getBestImageHeight(int imageType) {
        return bestImageSide(imageType, Canvas.nativeGetScreenHeight());
    }

    // List and choice icons are the handset's icon size; an alert's image may take the screen
    private static int bestImageSide(int imageType, int screenSide) {
        if (imageType == LIST_ELEMENT || imageType == CHOICE_GROUP_ELEMENT) {
            return ICON_SIDE;
        }
        if (imageType == ALERT) {
            return screenSide;
        }
        throw new IllegalArgumentException();
    }

    public boolean isColor() {
        return true;
    }

    public int numColors() {
        return 65536;
    }

    public int numAlphaLevels() {
        return nativeNumAlphaLevels();
    }

    public boolean flashBacklight(int duration) {
        if (duration < 0) {
            throw new IllegalArgumentException();
        }
        return duration == 0 ? nativeStopFlashBacklight() : nativeFlashBacklight(duration);
    }

    public boolean vibrate(int duration) {
        if (duration < 0) {
            throw new IllegalArgumentException();
        }
        return duration == 0 ? nativeStopVibrate() : nativeVibrate(duration);
    }

    /** An event of the UI event thread, its words from 0. */
    static void dispatch(int[] event, int count) {
        if (count >= 2 && event[0] == 3 && event[1] == Canvas.EVENT_REPAINT) {
            Displayable current = s_current;
            if (current instanceof Canvas) {
                try {
                    ((Canvas) current).paintPending();
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            }
            runSerial();
            return;
        }
        synchronized (s_eventLock) {
            try {
                dispatchLocked(event, count);
            } catch (Throwable t) {
                // A callback's exception ends the callback, not the MIDlet
                t.printStackTrace();
            }
        }
    }

    private static void dispatchLocked(int[] event, int count) {
        Displayable current = s_current;
        if (count >= 3 && event[0] == 0 && current != null) {
            if (!pressedHere(event[1], event[2], current)) {
                return;
            }
            // The port posts a key's row in the key table: the open command menu takes every key,
            // a soft key with a command runs it, other keys reach the displayable as their MIDP
            // codes
            if (Displayable.menuOpen()) {
                Displayable.menuKeyEvent(event[1], event[2]);
            } else if (!current.softkeyEvent(event[1], event[2])) {
                current.keyRowEvent(event[1], event[2]);
            }
        } else if (count >= 10 && event[0] == 2) {
            // The toolkit's event: the displayable acts, then the component's response runs
            KivoGUIEvent gui = new KivoGUIEvent(event);
            try {
                if (current != null && !current.menuEvent(gui)) {
                    current.guiEvent(gui);
                }
            } finally {
                gui.notifyDone();
            }
        } else if (count >= 1 && event[0] == 7 && current != null) {
            // A dialog that covered the screen is gone
            current.redraw();
        } else if (count >= 5 && event[0] == 1 && current != null) {
            // The pen on the VM window's client area, where the screen starts at its origin
            if (Displayable.menuOpen()) {
                Displayable.menuPointerEvent(event[1], event[3], event[4]);
            } else {
                current.pointerEvent(event[1], event[3], event[4]);
            }
        }
    }

    // A press is the current displayable's; a release, repeat or click (kind 3, after the
    // release) goes only to the displayable its press went to, so a key that switched
    // displayables does not end on the new one
    private static boolean pressedHere(int kind, int row, Displayable current) {
        Integer key = new Integer(row);
        if (kind == 0) {
            s_pressedOn.put(key, current);
            return true;
        }
        Object pressedOn = kind == 3 ? s_pressedOn.remove(key) : s_pressedOn.get(key);
        return pressedOn == null || pressedOn == current;
    }

    // The calls queued so far; one that queues itself again runs at the next event, so a
    // MIDlet's animation loop leaves room for the keys
    private static void runSerial() {
        Runnable[] calls;
        synchronized (s_serial) {
            calls = new Runnable[s_serial.size()];
            s_serial.copyInto(calls);
            s_serial.removeAllElements();
        }
        for (int i = 0; i < calls.length; ++i) {
            Runnable r = calls[i];
            synchronized (s_eventLock) {
                try {
                    r.run();
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            }
        }
    }

    static native int nativeNumAlphaLevels();

    static native void nativeResetSoftkeyStates();

    static native int nativeRegisterNullDisplayable();

    static native boolean nativeIsNormalDisplayable(Displayable displayable);

    static native boolean nativeFlashBacklight(int duration);

    static native boolean nativeStopFlashBacklight();

    static native boolean nativeVibrate(int duration);

    static native boolean nativeStopVibrate();
}
