package javax.microedition.media;

/** A control of a Player or another Controllable. */
public interface Control {
}
