package app; class Helper { String hi() { return "hi"; } }
