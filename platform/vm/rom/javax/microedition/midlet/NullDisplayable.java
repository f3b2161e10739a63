package javax.microedition.midlet;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;

/** The placeholder screen shown while a MIDlet has set no displayable of its own. */
final class NullDisplayable extends Canvas {
    protected void paint(Graphics g) {
    }
}
