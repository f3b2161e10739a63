package com.example;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.function.Supplier;

public class Modern<T extends Comparable<T>> {
    enum Color { RED, GREEN }

    @Deprecated
    int old;
    List<T> items = new ArrayList<>();
    Supplier<String> label = () -> "size=" + items.size();
    Function<Integer, Integer> absolute = Math::abs;

    int pick(String key) {
        switch (key) {
        case "a":
            return 1;
        case "b":
            return 2;
        default:
            return 0;
        }
    }

    int first() throws Exception {
        try (java.io.StringReader reader = new java.io.StringReader("q")) {
            return reader.read();
        }
    }

    class Inner {
        int value = old;
    }
}
