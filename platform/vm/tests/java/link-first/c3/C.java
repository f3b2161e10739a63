package c3; public class C { }
