// How servicemanager tells a registered client that a service of a name it asked about has been
// added. Oneway: servicemanager never waits on a client.

package android.os;

oneway interface IServiceCallback {
    void onRegistration(@utf8InCpp String name, IBinder binder);
}
