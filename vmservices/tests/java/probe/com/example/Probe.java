package com.example;
public class Probe {
  public int base;
  public static native String greet(String name);
  public static native byte[] encode(String text);
  public static native byte[] ramp(int length);
  public native int sum(byte[] data, int from);
}
