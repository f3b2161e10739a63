// A MIDlet that starts and stays until it is stopped.
import javax.microedition.midlet.MIDlet;

public class Stays extends MIDlet {
    protected void startApp() {
        System.out.println("Stays started");
    }

    protected void pauseApp() {
        System.out.println("Stays paused");
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("Stays destroyed");
    }
}
