package javax.microedition.midlet;

import javax.microedition.lcdui.Displayable;

/**
 * A MIDlet and its state. The VM starts here: main takes the MIDlet's class name, makes the
 * event threads and the MIDlet, and runs startApp; the host's pause, resume and destroy come
 * back as process events (LifeCycle). The natives tell the host about each change.
 */
public abstract class MIDlet {
    static final int LOADED = 0;
    static final int ACTIVE = 1;
    static final int PAUSED = 2;
    static final int DESTROYED = 3;

    private int _state;

    protected MIDlet() {
    }

    protected abstract void startApp() throws MIDletStateChangeException;

    protected abstract void pauseApp();

    protected abstract void destroyApp(boolean unconditional) throws MIDletStateChangeException;

    public final void notifyDestroyed() {
        LifeCycle.destroyed(this);
    }

    public final void notifyPaused() {
        if (_state != ACTIVE) {
            return;
        }
        _state = PAUSED;
        nativeNotifyAppSuspended(false, false);
    }

    public final void resumeRequest() {
        notifyResumeEvent(true);
    }

    public final String getAppProperty(String key) {
        return nativeGetAppProperty(key);
    }

    public final boolean platformRequest(String url) {
        nativePlatformRequest(url);
        return false;
    }

    public final int checkPermission(String permission) {
        return 1;
    }

    public static void main(String[] args) {
        try {
            LifeCycle.start(args[0]);
        } catch (Throwable t) {
            // The event threads would keep the VM alive: the run ends as for an uncaught
            // exception
            t.printStackTrace();
            nativeSystemExit(1);
        }
    }

    // The frames below are found by name by natives that must know whether the MIDlet's own
    // life-cycle code called them.

    /** False when startApp said not now: the MIDlet is Paused until the next resume. */
    final boolean startAppWrap() {
        try {
            startApp();
        } catch (MIDletStateChangeException notNow) {
            if (_state == DESTROYED) {
                return true;
            }
            _state = PAUSED;
            nativeNotifyAppSuspended(false, false);
            return false;
        }
        if (_state == DESTROYED) {
            return true;
        }
        _state = ACTIVE;
        nativeNotifyAppResumed(false);
        return true;
    }

    final void pauseAppWrap() {
        pauseApp();
        if (_state == DESTROYED) {
            return;
        }
        _state = PAUSED;
        nativeNotifyAppSuspended(false, false);
    }

    final void destroyAppWrap(boolean unconditional) {
        try {
            destroyApp(unconditional);
        } catch (MIDletStateChangeException refused) {
            // an unconditional destroy goes on regardless
        }
    }

    final int state() {
        return _state;
    }

    final void setState(int state) {
        _state = state;
    }

    static native void initialize();

    static native void notifyResumeEvent(boolean fromApp);

    static native void nativeSystemExit(int code);

    static native String nativeGetAppProperty(String key);

    static native void nativeNotifyAppStopped(boolean unconditional);

    static native void nativeNotifyAppSuspended(boolean fromApp, boolean suspendVm);

    static native void nativeNotifyAppResumed(boolean fromApp);

    static native void nativeInitializeDisplay();

    static native boolean nativeNeedNullDisplayable(Displayable displayable);

    static native int nativePlatformRequest(String url);

    static native void nativeStateCallbackToApp(int bits, boolean set);

    static native void nativePostHideNotify();

    static native void nativePostShowNotify();
}
