package com.ostrel.cldc.wireless.messaging;

/** A received message as the messaging natives store it. */
public class QmtWmaMessage {
    static final int TEXT = 1;
    static final int BINARY = 2;

    int type;
    String address;
    int timeStampHigh;
    int timeStampLow;
    boolean timeStampAvailable;
    byte[] payloadData;
    String payloadText;
}
