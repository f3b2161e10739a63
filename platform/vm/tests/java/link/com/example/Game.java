package com.example;
public class Game extends Base implements Runnable {
  char e; short f; boolean g; double h; String i;
  public void run() { }
  public native void n();
  public String toString() { return "game"; }
}
