package java.lang; public class Fake { public static void f() { } }
