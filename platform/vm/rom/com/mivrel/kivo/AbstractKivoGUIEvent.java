package com.mivrel.kivo;

/**
 * A toolkit event as the UI event thread receives it. responseHandler is the word of the
 * toolkit's response to run when Java has acted on the event.
 */
public abstract class AbstractKivoGUIEvent {
    static {
        nativeInitialize();
    }

    public int eventID;
    public int componentHandle;
    public int type;
    public int param1;
    public int param2;
    public int param3;
    public int param4;
    public int responseHandler;

    private static native boolean nativeInitialize();
}
