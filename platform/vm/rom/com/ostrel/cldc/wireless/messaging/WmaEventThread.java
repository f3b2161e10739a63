package com.ostrel.cldc.wireless.messaging;

import com.mivrel.micro.event.AbstractEventThread;

/** Takes the messaging events. */
public class WmaEventThread extends AbstractEventThread {
    protected native int initEventQueue(int unused);
}
