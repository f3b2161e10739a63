package com.mivrel.util;

/** A rectangle of ints; the arithmetic of the static helpers is native. */
public class Rectangle {
    public int x;
    public int y;
    public int width;
    public int height;

    static {
        nativeInitialize();
    }

    public Rectangle(int x, int y, int width, int height) {
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
    }

    /** Edges included. */
    public boolean containsPoint(int px, int py) {
        return containsPoint(x, y, width, height, px, py);
    }

    public boolean contains(Rectangle r) {
        return contains(x, y, width, height, r.x, r.y, r.width, r.height);
    }

    public boolean intersects(Rectangle r) {
        return intersects(x, y, width, height, r.x, r.y, r.width, r.height);
    }

    /** This rectangle cut by r. */
    public Rectangle intersect(Rectangle r) {
        return intersection(this, r.x, r.y, r.width, r.height);
    }

    /** This rectangle grown to hold r. */
    public Rectangle add(Rectangle r) {
        return union(this, r.x, r.y, r.width, r.height);
    }

    private static native boolean nativeInitialize();

    public static native boolean containsPoint(int x, int y, int w, int h, int px, int py);

    public static native boolean contains(int x1, int y1, int w1, int h1, int x2, int y2, int w2,
            int h2);

    public static native boolean intersects(int x1, int y1, int w1, int h1, int x2, int y2,
            int w2, int h2);

    public static native Rectangle intersection(Rectangle r, int x, int y, int w, int h);

    public static native Rectangle union(Rectangle r, int x, int y, int w, int h);
}
