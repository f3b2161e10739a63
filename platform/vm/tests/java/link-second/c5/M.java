package c5; public class M { }
