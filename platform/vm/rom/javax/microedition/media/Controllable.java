package javax.microedition.media;

/** An object whose controls can be obtained by name. */
public interface Controllable {
    Control[] getControls();

    Control getControl(String controlType);
}
