// Interned strings that nothing else holds are collected; those still held, and literals, keep
// their identity across collections.
public class Interning {
    public static void main(String[] args) {
        String kept = ("key" + 5).intern();
        String literal = "key7";
        int hits = 0;
        // About 5 MB of interned keys pass through a heap of 1 MiB
        for (int i = 0; i < 100000; i++) {
            String key = ("key" + i).intern();
            if (key == kept || key == literal)
                hits++;
            if (i % 25000 == 0)
                System.gc();
        }
        System.gc();
        System.out.println("hits " + hits);
        System.out.println(("key" + 5).intern() == kept);
        System.out.println(new String("key7").intern() == literal);
        System.out.println(new StringBuffer("ke").append("y7").toString().intern() == "key7");
        System.out.println(("key" + 6).intern().equals("key6"));
    }
}
