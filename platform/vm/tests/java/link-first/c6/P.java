package c6; public class P { public final void f() { } }
