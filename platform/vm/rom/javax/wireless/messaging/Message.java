package javax.wireless.messaging;

import java.util.Date;

/** A message of a MessageConnection: its address and, once received, its time stamp. */
public interface Message {
    String getAddress();

    void setAddress(String addr);

    Date getTimestamp();
}
