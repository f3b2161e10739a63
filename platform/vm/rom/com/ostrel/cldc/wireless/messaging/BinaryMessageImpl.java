package com.ostrel.cldc.wireless.messaging;

import java.util.Date;
import javax.wireless.messaging.BinaryMessage;

class BinaryMessageImpl extends MessageImpl implements BinaryMessage {
    private byte[] data;

    BinaryMessageImpl(String address, Date timestamp, byte[] data) {
        super(address, timestamp);
        this.data = data;
    }

    public byte[] getPayloadData() {
        return data;
    }

    public void setPayloadData(byte[] data) {
        this.data = data;
    }
}
