package c6; public class P { public void f() { } }
