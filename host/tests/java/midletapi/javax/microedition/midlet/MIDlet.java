// The face of the MIDlet class that the test MIDlets are compiled against; the handset's ROM
// gives the class itself.
package javax.microedition.midlet;

public abstract class MIDlet {
    protected MIDlet() {
    }

    protected abstract void startApp() throws MIDletStateChangeException;

    protected abstract void pauseApp();

    protected abstract void destroyApp(boolean unconditional) throws MIDletStateChangeException;

    public final void notifyDestroyed() {
    }

    public final void notifyPaused() {
    }

    public final boolean platformRequest(String url) {
        return false;
    }
}
