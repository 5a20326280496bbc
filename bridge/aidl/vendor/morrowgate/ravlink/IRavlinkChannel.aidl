package vendor.morrowgate.ravlink;

/**
 * The device's secure channel (libRavlinkAPI), served by a vendor HAL to the system side: the
 * four listener calls of libRavlinkAPI, one for one.
 *
 * Every call names |client|, a binder that stands for the calling process and that it keeps for
 * as long as it lives. A listener handle is a number the client chooses at registration, once
 * per registration; the service takes it only together with the client that registered it, and
 * unregisters a client's listeners when that client dies.
 *
 * The service's own refusals, and a receive that fails, are service-specific errors whose code
 * is an errno value: EBADF no such registration of this client, EBUSY a call that overlaps a
 * receive on the handle, EINVAL a size out of bounds or not the registered buffer size, EMFILE
 * too many registrations, EPIPE the client died, EINTR a receive that was interrupted and may be
 * repeated; any other code is the errno of the channel's failed receive. The channel's results
 * are the return values.
 */
@VintfStability
interface IRavlinkChannel {
    /**
     * Registers listener |listenerId| with a shared buffer of |bufferSize| bytes and |flags| as
     * |handle| of |client|. Returns the channel's result: -1 failure, -2 the id is registered
     * already, any other value success.
     */
    int registerListener(in IBinder client, long handle, int listenerId, int bufferSize,
            int flags);

    /**
     * Blocks until the secure world sends a request for the listener and returns it: |length|
     * bytes, the registered buffer size. Unregistering the handle ends it.
     */
    byte[] receive(in IBinder client, long handle, int length);

    /**
     * Delivers |response|, of the registered buffer size, to the request received last. Returns
     * the channel's result: 0 sent.
     */
    int send(in IBinder client, long handle, in byte[] response);

    /**
     * Unregisters the listener; a receive pending on the handle then ends. Returns the
     * channel's result: 0 unregistered, after which the handle names nothing.
     */
    int unregisterListener(in IBinder client, long handle);
}
