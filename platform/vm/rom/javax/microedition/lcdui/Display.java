package javax.microedition.lcdui;

import javax.microedition.midlet.MIDlet;

/** The MIDlet's display: the current displayable and the handset's effects. */
public class Display {
    private static Display s_display;
    static Displayable s_current;

    private Display() {
        nativeRegisterNullDisplayable();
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
        Displayable shown = s_current;
        if (next == null || next == shown) {
            return;
        }
        if (shown != null) {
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
        Displayable current = s_current;
        if (count >= 3 && event[0] == 0 && current != null) {
            // The port posts a key's row in the key table: a soft key with a command runs it,
            // other keys reach the displayable as their MIDP codes
            if (!current.softkeyEvent(event[1], event[2])) {
                current.keyEvent(event[1], Displayable.translateKeyCode(event[2]));
            }
        } else if (count >= 5 && event[0] == 1 && current != null) {
            // The pen on the VM window's client area, where the screen starts at its origin
            current.pointerEvent(event[1], event[3], event[4]);
        } else if (count >= 2 && event[0] == 3 && event[1] == Canvas.EVENT_REPAINT
            && current instanceof Canvas) {
            ((Canvas) current).paintPending();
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
