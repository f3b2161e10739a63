package com.ostrel.cldc.io;

import java.io.IOException;
import javax.microedition.io.Connection;

/**
 * A protocol of the connection framework: Connector finds the class that serves a scheme (the
 * one the protocol registry names, else com.ostrel.cldc.io.j2me.SCHEME.Protocol), makes an
 * instance with its public no-argument constructor and asks it for the connection.
 */
public interface ConnectionProtocol {
    /**
     * Opens the connection `target` names (the connection name after the scheme's ':'), in
     * Connector's mode (READ, WRITE or READ_WRITE); `timeouts` asks for InterruptedIOException
     * when the protocol's time limits pass.
     */
    Connection open(String target, int mode, boolean timeouts) throws IOException;
}
