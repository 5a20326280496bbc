// The service manager's own interface, as API 30's libbinder speaks it to servicemanager. The
// transaction codes follow the order of the methods, so every method stays, in its place, even
// those the host stand-in refuses. Constants are written as values: Debian's aidl is Android 10's
// and takes no constant expressions.

package android.os;

import android.os.IClientCallback;
import android.os.IServiceCallback;

interface IServiceManager {
    // Dump priorities a service is added with: bits, and ALL for every one of them.
    const int DUMP_FLAG_PRIORITY_CRITICAL = 1;
    const int DUMP_FLAG_PRIORITY_HIGH = 2;
    const int DUMP_FLAG_PRIORITY_NORMAL = 4;
    const int DUMP_FLAG_PRIORITY_DEFAULT = 8;
    const int DUMP_FLAG_PRIORITY_ALL = 15;
    // Dumps in protobuf form.
    const int DUMP_FLAG_PROTO = 16;

    // Kept for old callers; answers at once, as checkService does.
    @nullable IBinder getService(@utf8InCpp String name);

    // The service of that name, or null when none is registered now.
    @nullable IBinder checkService(@utf8InCpp String name);

    void addService(@utf8InCpp String name, IBinder service, boolean allowIsolated,
            int dumpPriority);

    @utf8InCpp String[] listServices(int dumpPriority);

    // The callback hears of every registration of the name from now on.
    void registerForNotifications(@utf8InCpp String name, IServiceCallback callback);

    void unregisterForNotifications(@utf8InCpp String name, IServiceCallback callback);

    // Whether the device declares the name (its VINTF manifest), registered or not.
    boolean isDeclared(@utf8InCpp String name);

    // For lazy services: the callback hears when the service gains or loses its last client.
    void registerClientCallback(@utf8InCpp String name, IBinder service,
            IClientCallback callback);

    // Removes a lazy service that has no clients left.
    void tryUnregisterService(@utf8InCpp String name, IBinder service);
}
