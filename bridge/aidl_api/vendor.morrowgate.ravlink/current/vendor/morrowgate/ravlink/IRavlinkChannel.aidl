package vendor.morrowgate.ravlink;
@VintfStability
interface IRavlinkChannel {
  int registerListener(in IBinder client, long handle, int listenerId, int bufferSize, int flags);
  byte[] receive(in IBinder client, long handle, int length);
  int send(in IBinder client, long handle, in byte[] response);
  int unregisterListener(in IBinder client, long handle);
}
