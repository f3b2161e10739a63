package net;

import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

/** Opens what its suite may not without the user's yes: each open is refused. */
public class Denied extends Probe {
    protected void probe() throws Exception {
        String[] names = { "http://127.0.0.1:" + port("Net-Http") + "/file",
            "socket://127.0.0.1:" + port("Net-Echo") };
        for (int i = 0; i < names.length; i++) {
            try {
                Object c = Connector.open(names[i]);
                if (c instanceof HttpConnection) {
                    ((HttpConnection) c).getResponseCode();
                }
                System.out.println("opened " + names[i]);
            } catch (SecurityException e) {
                System.out.println("refused " + names[i].substring(0, names[i].indexOf(':')));
            }
        }
    }
}
