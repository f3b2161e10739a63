// Loops and array access: the primes below two million, sieved again and again.
public class Sieve {
    public static void main(String[] args) {
        int n = 2000000;
        boolean[] composite = new boolean[n + 1];
        int count = 0;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i <= n; i++) composite[i] = false;
            count = 0;
            for (int i = 2; i <= n; i++) {
                if (composite[i]) continue;
                count++;
                for (int j = i + i; j <= n; j += i) composite[j] = true;
            }
        }
        System.out.println(count);
    }
}
