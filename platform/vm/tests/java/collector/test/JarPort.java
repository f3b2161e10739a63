package test; public class JarPort { public int id; protected native void finalize(); }
