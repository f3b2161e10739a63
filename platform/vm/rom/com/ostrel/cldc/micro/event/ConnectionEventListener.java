package com.ostrel.cldc.micro.event;

/** Hears the connection events: {type, connection, values...}, a copy of its own. */
public interface ConnectionEventListener {
    void connectionEvent(int[] event);
}
