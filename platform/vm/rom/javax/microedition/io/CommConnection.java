package javax.microedition.io;

/** A connection to a serial port, named "comm:PORT;option=value;...". */
public interface CommConnection extends StreamConnection {
    int getBaudRate();

    /** Asks for a new speed and answers the one in force before. */
    int setBaudRate(int baudrate);
}
