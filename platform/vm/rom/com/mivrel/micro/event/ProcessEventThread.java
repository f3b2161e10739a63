package com.mivrel.micro.event;

import javax.microedition.midlet.LifeCycle;

/** Takes the host's process events (pause, resume, destroy, commands) for the life cycle. */
public final class ProcessEventThread extends AbstractEventThread {
    private static final int EVENT_WORDS = 2;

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
            if (getNextEvent(id, event) == EVENT_WORDS) {
                try {
                    LifeCycle.processEvent(event[0], event[1]);
                } catch (Exception e) {
                    e.printStackTrace();
                }
            }
        }
    }

    private native int initEventQueue(int eventWords);

    private native boolean isVmSuspending();
}
