package javax.microedition.lcdui;

import com.mivrel.kivo.AbstractKivoGUIEvent;

/** A toolkit event taken from the UI event thread's words. */
final class KivoGUIEvent extends AbstractKivoGUIEvent {
    // The words of a GUI event: 2, component, kind, event id, four parameters, first word, response
    KivoGUIEvent(int[] event) {
        componentHandle = event[1];
        type = event[2];
        eventID = event[3];
        param1 = event[4];
        param2 = event[5];
        param3 = event[6];
        param4 = event[7];
        responseHandler = event[9];
    }

    /** Runs the toolkit's response to the event, the event's record in hand. */
    native void notifyDone();
}
