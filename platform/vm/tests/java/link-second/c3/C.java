package c3; public interface C { }
