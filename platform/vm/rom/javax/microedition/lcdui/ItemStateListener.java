package javax.microedition.lcdui;

/** Hears the user's changes of the items of a Form. */
public interface ItemStateListener {
    void itemStateChanged(Item item);
}
