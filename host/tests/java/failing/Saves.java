// A game that keeps a save in a record store: each start adds one record and prints how many
// there are, then the MIDlet ends.
import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

public class Saves extends MIDlet {
    protected void startApp() {
        try {
            RecordStore store = RecordStore.openRecordStore("saves", true);
            byte[] save = { 1, 2, 3 };
            store.addRecord(save, 0, save.length);
            System.out.println("saves " + store.getNumRecords());
            store.closeRecordStore();
        } catch (Exception e) {
            System.out.println("no saves: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
