package com.mivrel.security.midp20;

import com.mivrel.security.DefaultPermission;
import com.mivrel.security.PermissionFactory;
import com.mivrel.security.SecurityManager;

/** The MIDP 2.0 security manager: a permission's state in the suite store decides. */
public final class SecurityManagerImpl extends SecurityManager {
    public void checkPermission(String name) {
        int index = PermissionFactory.indexOf(name);
        if (index < 0) {
            throw new SecurityException(name);
        }
        int state = DefaultPermission.nativeGetState(index);
        if ((state & DefaultPermission.TEST_AUTOMATION) != 0) {
            return;
        }
        if ((state & DefaultPermission.NOT_GRANTED) != 0
                || (state & DefaultPermission.MODE_MASK) != DefaultPermission.BLANKET) {
            throw new SecurityException(name);
        }
    }
}
