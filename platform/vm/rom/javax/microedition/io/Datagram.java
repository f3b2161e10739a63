package javax.microedition.io;

import java.io.DataInput;
import java.io.DataOutput;

/**
 * A packet of a datagram connection: a buffer with an offset and a length, and an address. Its
 * DataInput and DataOutput methods read and write the buffer from a pointer that reset() puts
 * back at the offset.
 */
public interface Datagram extends DataInput, DataOutput {
    String getAddress();

    byte[] getData();

    int getLength();

    int getOffset();

    void setAddress(String addr) throws java.io.IOException;

    void setAddress(Datagram reference);

    void setLength(int len);

    void setData(byte[] buffer, int offset, int len);

    /** Puts the read and write pointer back at the offset and the length at zero. */
    void reset();
}
