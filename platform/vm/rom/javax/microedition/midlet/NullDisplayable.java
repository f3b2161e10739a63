package javax.microedition.midlet;

import javax.microedition.lcdui.Canvas;

/** The placeholder screen shown while a MIDlet has set no displayable of its own. */
final class NullDisplayable extends Canvas {
}
