// A MIDlet registered for sms://:5000: says it was started, then ends.
import javax.microedition.midlet.MIDlet;

public class Pushed extends MIDlet {
    protected void startApp() {
        System.out.println("Pushed started");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
