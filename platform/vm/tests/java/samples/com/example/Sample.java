package com.example;

import java.io.IOException;

public abstract class Sample implements Runnable, Comparable {
    public static final int ANSWER = 42;
    public static final long BIG = 123456789012345L;
    public static final float HALF = 1.5f;
    public static final double QUARTER = 0.25;
    public static final String GREETING = "hello";
    protected byte b;
    char c;
    short s;
    boolean z;
    private long wide;
    double d;
    volatile Object ref;
    transient int[][] grid;
    static Sample instance;

    public Sample() {
    }

    public native int nativeSum(int a, long b, double c);

    public abstract void run();

    public synchronized int guarded(String text) throws IOException, InterruptedException {
        try {
            return text.length();
        } catch (NullPointerException e) {
            throw new IOException("none");
        } finally {
            b++;
        }
    }

    static {
        instance = null;
    }

    private static strictfp double mix(double x, float y) {
        return x * y + BIG;
    }

    public int compareTo(Object o) {
        return o == this ? 0 : 1;
    }
}
