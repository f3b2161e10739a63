package c1; public final class F { }
