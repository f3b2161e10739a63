package com.mivrel.micro.event;

/** Takes the media players' events. */
public class MediaEventThread extends AbstractEventThread {
    protected native int initEventQueue(int eventWords);
}
