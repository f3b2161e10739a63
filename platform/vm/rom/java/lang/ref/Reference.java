package java.lang.ref;

/**
 * The base of the reference objects. The collector treats referent as a weak slot: it does not
 * keep the object alive and clears the slot when the object is collected.
 */
public abstract class Reference {
    private Object referent;

    Reference(Object referent) {
        this.referent = referent;
    }

    /** Native, so that a collection marking in steps keeps what it hands out. */
    public native Object get();

    public void clear() {
        referent = null;
    }
}
