package c7.b; public class X extends c7.a.Hidden { }
