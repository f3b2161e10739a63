package javax.microedition.lcdui;

/** Told when the user runs a command of a displayable. */
public interface CommandListener {
    void commandAction(Command c, Displayable d);
}
