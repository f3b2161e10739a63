// A MIDlet whose startApp fails with an exception of its own, after a line on each stream.
import javax.microedition.midlet.MIDlet;

public class Boom extends MIDlet {
    protected void startApp() {
        System.out.println("Boom starting");
        System.err.println("Boom on the error stream");
        throw new RuntimeException("boom in startApp");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
