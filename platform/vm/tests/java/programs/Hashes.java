
import java.util.Hashtable;
import java.lang.ref.WeakReference;
public class Hashes {
    public static void main(String[] args) {
        Object[] keys = new Object[4200];
        int[] before = new int[keys.length];
        for (int i = 0; i < keys.length; i++) {
            keys[i] = new Object();
            before[i] = keys[i].hashCode();
        }
        Hashtable table = new Hashtable();
        for (int i = 0; i < 300; i++) table.put(keys[i * 14], new Integer(i));
        System.gc();
        int same = 0, found = 0;
        for (int i = 0; i < keys.length; i++) {
            if (keys[i].hashCode() == before[i] && System.identityHashCode(keys[i]) == before[i]) same++;
            if (i % 14 == 0 && ((Integer) table.get(keys[i])).intValue() == i / 14) found++;
        }
        System.out.println(same + " " + found + " " + table.size());
        Object o = keys[7];
        System.out.println(o.toString().equals("java.lang.Object@" + Integer.toHexString(o.hashCode())));
        // A hashed object dies like any other
        Object dying = new Object();
        dying.hashCode();
        WeakReference weak = new WeakReference(dying);
        dying = null;
        System.gc();
        System.out.println("hashed object collected " + (weak.get() == null));
        for (int i = 0; i < 1000; i++) new Object().hashCode();
        System.out.println("done");
    }
}