package com.ostrel.cldc.io.j2me;

/** The push port's result of an alarm registration: 0, or the port's error. */
public class PushNativeError {
    public int error;
}
