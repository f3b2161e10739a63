package com.example;

public interface Shape extends Runnable {
    int SIDES = 4;

    int area();

    default int twice() {
        return area() * 2;
    }

    static Shape none() {
        return null;
    }
}
