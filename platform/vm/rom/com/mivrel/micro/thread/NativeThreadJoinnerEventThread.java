package com.mivrel.micro.thread;

import com.mivrel.micro.event.AbstractEventThread;

/** Takes the events of native threads that Java threads wait to join. */
public class NativeThreadJoinnerEventThread extends AbstractEventThread {
    protected native int initEventQueue(int eventWords);
}
