// A game that plays a tone through the media API in startApp, then asks for its location through
// an API the runtime lacks.
import javax.microedition.midlet.MIDlet;

public class Tone extends MIDlet {
    protected void startApp() {
        try {
            javax.microedition.media.Manager.playTone(60, 100, 50);
            javax.microedition.location.LocationProvider.getInstance(null);
        } catch (Exception e) {
            System.out.println("no tone");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
