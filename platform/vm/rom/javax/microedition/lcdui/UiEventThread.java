package javax.microedition.lcdui;

import com.mivrel.micro.event.AbstractEventThread;

/** Takes the UI events (keys, pen, toolkit and MIDP events) and hands them to the display. */
public final class UiEventThread extends AbstractEventThread {
    private static final int EVENT_WORDS = 10;

    public void run() {
        int id;
        try {
            id = initEventQueue(EVENT_WORDS);
        } finally {
            ready();
        }
        int[] event = new int[EVENT_WORDS];
        for (;;) {
            waitNextEvent(id);
            int count = waitAndReceive(id, event);
            if (count > 0) {
                Display.dispatch(event, count);
            }
        }
    }

    private native int initEventQueue(int eventWords);

    private static native int waitAndReceive(int threadId, int[] event);
}
