package com.example;
public class Lamp {
    public native void on();
    static native int level(int step, long when);
    public void off() {
    }
}
