package javax.microedition.lcdui;

/** Hears the commands of an item. */
public interface ItemCommandListener {
    void commandAction(Command c, Item item);
}
