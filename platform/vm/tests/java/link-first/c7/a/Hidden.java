package c7.a; class Hidden { }
