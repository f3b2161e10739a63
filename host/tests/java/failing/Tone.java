// A game that plays a tone through the media API in startApp, which the runtime lacks.
import javax.microedition.midlet.MIDlet;

public class Tone extends MIDlet {
    protected void startApp() {
        try {
            javax.microedition.media.Manager.playTone(60, 100, 50);
        } catch (Exception e) {
            System.out.println("no tone");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
