package com.ostrel.cldc.wireless.messaging;

import java.util.Date;
import javax.wireless.messaging.TextMessage;

class TextMessageImpl extends MessageImpl implements TextMessage {
    private String text;

    TextMessageImpl(String address, Date timestamp, String text) {
        super(address, timestamp);
        this.text = text;
    }

    public String getPayloadText() {
        return text;
    }

    public void setPayloadText(String data) {
        text = data;
    }
}
