package com.example;

import com.mivrel.io.GenericConnection;
import com.mivrel.io.URLChecker;
import com.mivrel.micro.SystemOption;
import com.mivrel.util.Rectangle;
import com.mivrel.util.Secure;
import com.mivrel.util.SystemLog;
import com.mivrel.util.SystemProperties;

/** Drives the system service natives from a class of a MIDlet's own package. */
public class Services {
    public static void main(String[] args) {
        System.out.println("containsPoint " + Rectangle.containsPoint(0, 0, 10, 10, 10, 10) + " "
                + Rectangle.containsPoint(0, 0, 10, 10, 11, 10) + " "
                + Rectangle.containsPoint(0, 0, 10, 10, -1, 0));
        System.out.println("contains " + Rectangle.contains(0, 0, 10, 10, 0, 0, 10, 10) + " "
                + Rectangle.contains(0, 0, 10, 10, 5, 5, 6, 1) + " "
                + Rectangle.contains(0, 0, 10, 10, 2, 2, 3, 3) + " "
                + Rectangle.contains(0, 0, Integer.MAX_VALUE, 10, 5, 0, Integer.MAX_VALUE, 1));
        System.out.println("intersects " + Rectangle.intersects(0, 0, 10, 10, 10, 0, 5, 5) + " "
                + Rectangle.intersects(0, 0, 10, 10, 9, 9, 5, 5) + " "
                + Rectangle.intersects(3, 3, 0, 0, 3, 3, 0, 0));
        Rectangle r = new Rectangle(0, 0, 10, 10);
        Rectangle same = Rectangle.intersection(r, 5, -5, 100, 10);
        System.out.println("intersection " + (same == r) + " " + text(r));
        Rectangle.intersection(r, 20, 20, 5, 5);
        System.out.println("disjoint " + text(r));
        Rectangle u = new Rectangle(0, 0, 10, 10);
        Rectangle.union(u, -5, 5, 10, 20);
        System.out.println("union " + text(u));
        Rectangle.union(u, 0, 0, -1, 5);
        System.out.println("negative " + text(u));
        Rectangle.union(u, Integer.MAX_VALUE - 1, 0, 10, 1);
        System.out.println("overflow " + text(u));
        try {
            Rectangle.union(null, 0, 0, 1, 1);
        } catch (NullPointerException e) {
            System.out.println("null rectangle");
        }

        System.out.println("secure () " + refused(null, 0));
        System.out.println("secure com.example " + refused("com.example", 1));
        System.out.println("secure com.exam " + refused("com.exam", 1));
        System.out.println("secure com.other " + refused("com.other", 1));
        System.out.println("secure [] " + refused(null, 2));
        System.out.println("secure [org.x, com/example] "
                + refused(new String[] { "org.x", null, "com/example" }));

        SystemLog.print("log ");
        SystemLog.println("line");
        try {
            SystemLog.print(null);
        } catch (NullPointerException e) {
            System.out.println("null log");
        }

        System.out.println("protocol " + GenericConnection.getProtocolClassName("test"));
        System.out.println("set " + GenericConnection.setProtocolClassName("test", "com.example.T"));
        System.out.println("set again " + GenericConnection.setProtocolClassName("TEST", "x.Y"));
        System.out.println("protocol " + GenericConnection.getProtocolClassName("Test"));

        System.out.println("option " + SystemOption.getOption("no.such.option"));
        System.out.println("device " + SystemProperties.getDeviceName() + " "
                + SystemProperties.getDeviceVendor() + " " + SystemProperties.getDeviceText(8)
                + " [" + SystemProperties.getDeviceText(9) + "] "
                + SystemProperties.getDeviceNumber() + " [" + SystemProperties.getOwnerMail()
                + "] " + SystemProperties.getFullScreenWidth() + "x"
                + SystemProperties.getFullScreenHeight());
        URLChecker checker = URLChecker.getChecker();
        System.out.println("checker " + checker.getClass().getName() + " "
                + checker.check("http://host/"));
    }

    private static String text(Rectangle r) {
        return r.x + "," + r.y + "," + r.width + "," + r.height;
    }

    private static String refused(Object argument, int form) {
        try {
            if (form == 0) {
                Secure.checkPackage();
            } else if (form == 1) {
                Secure.checkPackage((String) argument);
            } else {
                Secure.checkPackage((String[]) argument);
            }
            return "passes";
        } catch (SecurityException e) {
            return "refused";
        }
    }

    private static String refused(String[] names) {
        return refused(names, 2);
    }
}
