// Loops over a boolean array with a long index cut to an int at each access.
public class SieveLong {
    public static void main(String[] args) {
        int n = 2000000;
        boolean[] composite = new boolean[n + 1];
        int count = 0;
        for (int round = 0; round < 3; round++) {
            for (long i = 0; i <= n; i++) composite[(int) i] = false;
            count = 0;
            for (long i = 2; i <= n; i++) {
                if (composite[(int) i]) continue;
                count++;
                for (long j = i + i; j <= n; j += i) composite[(int) j] = true;
            }
        }
        System.out.println(count);
    }
}
