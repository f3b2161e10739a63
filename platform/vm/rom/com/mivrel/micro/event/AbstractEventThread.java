package com.mivrel.micro.event;

/**
 * A Java thread that waits in a native on an event queue of the VM. waitNextEvent answers true
 * when an event was waiting and false after a wake-up; getNextEvent is called either way.
 */
public abstract class AbstractEventThread extends Thread {
    protected native boolean waitNextEvent(int threadId);

    protected native int getNextEvent(int threadId, int[] buffer);
}
