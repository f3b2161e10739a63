package com.example;

import com.ostrel.cldc.io.j2me.PushConnectionInfo;
import com.ostrel.cldc.io.j2me.PushNativeError;
import com.ostrel.cldc.io.j2me.PushRegistryStorage;

/** Registers, lists and queries push connections and alarms of two suites. */
public class Push {
    static final long FIRST_ALARM = 4102444800000L; // 2100-01-01
    static final long SECOND_ALARM = 4102531200000L;

    public static void main(String[] args) {
        System.out.println("register " + PushRegistryStorage.registerConnection("Suite", "Vendor",
                "sms://:5000", "com.example.Game", "+358*"));
        System.out.println("again " + PushRegistryStorage.registerConnection("Suite", "Vendor",
                "sms://:5000", "com.example.Other", "*"));
        System.out.println("second " + PushRegistryStorage.registerConnection("Suite", "Vendor",
                "sms://:5002", "com.example.Game", "*"));
        System.out.println("other " + PushRegistryStorage.registerConnection("Other", "Vendor",
                "sms://:5001", "org.other.Game", "*"));
        print("mine", PushRegistryStorage.listConnections("Suite", "Vendor", false));
        print("theirs", PushRegistryStorage.listConnections("Other", "Vendor", false));
        print("nobody", PushRegistryStorage.listConnections("Nobody", "Vendor", false));

        PushConnectionInfo info = new PushConnectionInfo();
        int found = info.nativeQuery("sms://:5000");
        System.out.println("query " + found + " " + info.midlet + " " + info.filter + " "
                + info.suite + " " + info.vendor);
        PushConnectionInfo missing = new PushConnectionInfo();
        missing.midlet = "m";
        missing.filter = "f";
        missing.suite = "s";
        missing.vendor = "v";
        int notFound = missing.nativeQuery("sms://:5999");
        System.out.println("missing " + (notFound != 0) + " " + missing.midlet + " "
                + missing.filter + " " + missing.suite + " " + missing.vendor);

        PushNativeError error = new PushNativeError();
        error.error = 77;
        long previous = PushRegistryStorage.registerAlarm("Suite", "Vendor", "com.example.Game",
                FIRST_ALARM, error);
        System.out.println("alarm " + previous + " " + error.error);
        previous = PushRegistryStorage.registerAlarm("Suite", "Vendor", "com.example.Game",
                SECOND_ALARM, error);
        System.out.println("alarm again " + (previous == FIRST_ALARM) + " " + error.error);

        System.out.println("unregister " + PushRegistryStorage.unregisterConnection("sms://:5001"));
        System.out.println("unregister again "
                + (PushRegistryStorage.unregisterConnection("sms://:5001") != 0));
    }

    private static void print(String label, String[] names) {
        StringBuffer line = new StringBuffer(label);
        for (int i = 0; i < names.length; ++i) {
            line.append(' ').append(names[i]);
        }
        System.out.println(line.toString());
    }
}
