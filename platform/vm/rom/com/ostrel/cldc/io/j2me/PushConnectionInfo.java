package com.ostrel.cldc.io.j2me;

/** A registered push connection's MIDlet, sender filter and owning suite. */
public class PushConnectionInfo {
    public String midlet;
    public String filter;
    public String suite;
    public String vendor;

    /** 0 with the fields filled; the port's error (the fields as they were) otherwise. */
    public native int nativeQuery(String connection);
}
