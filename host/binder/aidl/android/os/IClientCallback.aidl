// How servicemanager tells a lazy service that it has gained its first client, or lost its last
// one. Oneway, as its other callback.

package android.os;

oneway interface IClientCallback {
    void onClients(IBinder registered, boolean hasClients);
}
