package com.ostrel.cldc.io.j2me.comm;

import com.ostrel.cldc.io.ConnectionProtocol;
import java.io.IOException;
import javax.microedition.io.Connection;

/** The protocol of "comm:PORT;option=value;...", the port one of "microedition.commports". */
public class CommConnectionFactory implements ConnectionProtocol {
    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        CommConnectionImpl connection = new CommConnectionImpl();
        connection.connect(target);
        return connection;
    }
}
