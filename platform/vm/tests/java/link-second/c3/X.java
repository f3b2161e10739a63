package c3; public class X implements C { }
