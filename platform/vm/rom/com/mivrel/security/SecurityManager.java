package com.mivrel.security;

/** The security manager of the running suite: its implementation is named by the natives. */
public abstract class SecurityManager {
    private static SecurityManager s_instance;

    public static synchronized SecurityManager getInstance() {
        if (s_instance == null) {
            try {
                s_instance = (SecurityManager) Class.forName(nativeGetImplClassName())
                        .newInstance();
            } catch (Exception e) {
                throw new SecurityException(e.toString());
            }
        }
        return s_instance;
    }

    /** Throws SecurityException unless the running suite may use the permission of that name. */
    public abstract void checkPermission(String name);

    private static native String nativeGetImplClassName();
}
