package javax.microedition.lcdui;

/** The kinds of Alert, each with the handset's system sound of its kind. */
public class AlertType {
    public static final AlertType INFO = new AlertType(3);
    public static final AlertType WARNING = new AlertType(4);
    public static final AlertType ERROR = new AlertType(2);
    public static final AlertType ALARM = new AlertType(0);
    public static final AlertType CONFIRMATION = new AlertType(1);

    private final int sound;

    protected AlertType() {
        sound = 0;
    }

    private AlertType(int sound) {
        this.sound = sound;
    }

    /** The toolkit's alert type and the kind of the handset's sound. */
    int kind() {
        return sound;
    }

    /** True when the sound was played. */
    public boolean playSound(Display display) {
        if (display == null) {
            throw new NullPointerException();
        }
        return nativePlaySound(sound);
    }

    private static native boolean nativePlaySound(int kind);
}
