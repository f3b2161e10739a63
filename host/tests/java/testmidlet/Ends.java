// A MIDlet that ends by itself as soon as it has started.
import javax.microedition.midlet.MIDlet;

public class Ends extends MIDlet {
    protected void startApp() {
        System.out.println("Ends started");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
