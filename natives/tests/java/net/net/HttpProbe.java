package net;

import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

/**
 * GET, chunked GET, POST, redirect, HEAD, Connector's stream and 404 through HttpConnection
 * against the peer.
 */
public class HttpProbe extends Probe {
    private String base;

    protected void probe() throws Exception {
        base = "http://127.0.0.1:" + port("Net-Http");
        HttpConnection c = (HttpConnection) Connector.open(base + "/file?x=1#top");
        System.out.println("url " + c.getProtocol() + " " + c.getHost() + " " + c.getPort() + " "
            + c.getFile() + " " + c.getQuery() + " " + c.getRef() + " " + c.getRequestMethod());
        System.out.println("get " + c.getResponseCode() + " " + c.getResponseMessage() + " length "
            + c.getLength() + " type " + c.getType() + " probe " + c.getHeaderField("x-probe")
            + " int " + c.getHeaderFieldInt("X-PROBE", -1) + " none " + c.getHeaderField("nope"));
        StringBuffer keys = new StringBuffer();
        for (int i = 0; c.getHeaderFieldKey(i) != null; i++) {
            keys.append(i == 0 ? "" : " ").append(c.getHeaderFieldKey(i)).append('=')
                .append(c.getHeaderField(i));
        }
        System.out.println("headers " + keys);
        body("file", c);

        c = (HttpConnection) Connector.open(base + "/chunked");
        System.out.println("chunked " + c.getResponseCode() + " length " + c.getLength());
        body("chunked", c);

        c = (HttpConnection) Connector.open(base + "/post");
        c.setRequestMethod(HttpConnection.POST);
        c.setRequestProperty("X-Test", "yes");
        OutputStream out = c.openOutputStream();
        byte[] sent = new byte[5000];
        for (int i = 0; i < sent.length; i++) {
            sent[i] = (byte) ((i * 7 + 3) % 251);
        }
        out.write(sent, 0, 1000);
        out.write(sent, 1000, 4000);
        out.close();
        System.out.println("post " + c.getResponseCode() + " type " + c.getType() + " method "
            + c.getHeaderField("X-Method") + " header " + c.getHeaderField("X-Agent-Header"));
        body("post", c);
        try {
            c.setRequestProperty("Late", "no");
            System.out.println("late header taken");
        } catch (java.io.IOException e) {
            System.out.println("late header refused");
        }

        c = (HttpConnection) Connector.open(base + "/redirect");
        System.out.println("redirect " + c.getResponseCode());
        body("redirect", c);

        c = (HttpConnection) Connector.open(base + "/file");
        c.setRequestMethod(HttpConnection.HEAD);
        System.out.println("head " + c.getResponseCode() + " length " + c.getLength());
        body("head", c);

        InputStream stream = Connector.openDataInputStream(base + "/file");
        byte[] bytes = readAll(stream);
        stream.close();
        System.out.println("stream body " + bytes.length + " " + isBody(bytes, bytes.length));

        c = (HttpConnection) Connector.open(base + "/missing");
        System.out.println("missing " + c.getResponseCode() + " " + c.getResponseMessage());
        InputStream in = c.openInputStream();
        System.out.println("missing body " + new String(readAll(in)));
        in.close();
        c.close();
    }

    private static void body(String name, HttpConnection c) throws Exception {
        InputStream in = c.openDataInputStream();
        c.close(); // the stream holds the connection open
        byte[] bytes = readAll(in);
        in.close();
        System.out.println(name + " body " + bytes.length + " " + isBody(bytes, bytes.length));
    }
}
