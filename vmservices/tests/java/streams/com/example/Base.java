package com.example;
public class Base { public int a; long b; public String toString() { return "b"; } }
