package c6; public class X extends P { public void f() { } }
