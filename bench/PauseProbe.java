// The collector's pauses with about 30 MB live: a table of 100,000 records (an object, a
// 256-byte array and a name each, each linked to the one before it) stays reachable while a
// loop makes short-lived garbage and now and then replaces a record, so that old objects come
// to point at new ones and old ones die. The loop reads the clock every 64 steps; the longest
// gap between two readings is the longest pause the program saw. Run with a 64 MiB heap; a
// first argument sets the records (3,000 fit a handset's 2 MiB heap).
public class PauseProbe {
    static final class Record {
        int id;
        byte[] data;
        String name;
        Record link;
    }

    static int seed = 12345;

    static int next()
    {
        seed = seed * 1103515245 + 12345;
        return (seed >>> 8) & 0xFFFFFF;
    }

    static Record make(int id, Record link)
    {
        Record r = new Record();
        r.id = id;
        r.data = new byte[256];
        r.data[id & 255] = (byte) id;
        r.name = String.valueOf(id);
        r.link = link;
        return r;
    }

    public static void main(String[] args)
    {
        final int count = args.length > 0 ? Integer.parseInt(args[0]) : 100000;
        Record[] table = new Record[count];
        for (int i = 0; i < count; ++i)
            table[i] = make(i, i > 0 ? table[i - 1] : null);
        long longest = 0;
        long sum = 0;
        long last = System.currentTimeMillis();
        final long started = last;
        for (int step = 0; step < 1500000; ++step) {
            int r = next();
            // Garbage that dies at once
            byte[] scratch = new byte[32 + (r & 63)];
            scratch[0] = (byte) r;
            Object[] pair = new Object[2];
            pair[0] = scratch;
            pair[1] = new int[4];
            sum += scratch.length + ((int[]) pair[1]).length;
            // A record replaced now and then: the old table and the old record after it point
            // at the new one, which points at the one before it; the replaced one dies
            if ((step & 15) == 0) {
                int at = r % count;
                Record fresh = make(step, table[(at + count - 1) % count]);
                table[at] = fresh;
                table[(at + 1) % count].link = fresh;
            }
            if ((step & 63) == 63) {
                long now = System.currentTimeMillis();
                if (now - last > longest)
                    longest = now - last;
                last = now;
            }
        }
        for (int i = 0; i < count; i += 97)
            sum += table[i].id + table[i].data.length + table[i].name.length()
                + (table[i].link != null ? table[i].link.id : -1);
        System.out.println(sum);
        System.out.println(longest);
        System.out.println(System.currentTimeMillis() - started);
    }
}
