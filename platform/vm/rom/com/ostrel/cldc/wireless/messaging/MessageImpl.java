package com.ostrel.cldc.wireless.messaging;

import java.util.Date;
import javax.wireless.messaging.Message;

/** The address and time stamp every message has. */
abstract class MessageImpl implements Message {
    private String address;
    private final Date timestamp;

    MessageImpl(String address, Date timestamp) {
        this.address = address;
        this.timestamp = timestamp;
    }

    public String getAddress() {
        return address;
    }

    public void setAddress(String addr) {
        address = addr;
    }

    public Date getTimestamp() {
        return timestamp;
    }
}
