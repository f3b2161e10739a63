// Allocation: binary trees built, walked and dropped.
public class Alloc {
    static final class Node {
        Node left, right;
        Node(Node left, Node right) { this.left = left; this.right = right; }
        int check() { return left == null ? 1 : 1 + left.check() + right.check(); }
    }
    static Node tree(int depth) { return depth == 0 ? new Node(null, null) : new Node(tree(depth - 1), tree(depth - 1)); }

    public static void main(String[] args) {
        Node longLived = tree(14);
        long total = 0;
        for (int depth = 4; depth <= 14; depth += 2) {
            int iterations = 1 << (16 - depth + 2);
            for (int i = 0; i < iterations; i++) total += tree(depth).check();
        }
        System.out.println(total + " " + longLived.check());
    }
}
