// Static, virtual and interface calls: recursion and small methods through a hierarchy.
public class Calls {
    interface Op { int apply(int a, int b); }
    static class Add implements Op { public int apply(int a, int b) { return a + b; } }
    static class Mul implements Op { public int apply(int a, int b) { return (a * b) & 0xFFFF; } }
    static class Sub extends Add { public int apply(int a, int b) { return a - b; } }

    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    private int base = 3;
    int step(int i) { return i + base; }

    public static void main(String[] args) {
        System.out.println(fib(29));
        Op[] ops = { new Add(), new Mul(), new Sub() };
        Calls self = new Calls();
        int acc = 1;
        for (int i = 0; i < 2000000; i++) {
            acc = ops[i % 3].apply(acc, i) ^ self.step(i);
        }
        System.out.println(acc);
    }
}
