/*
 * The calls this library makes into the device's secure-channel library, libRavlinkAPI.
 *
 * Calling order per handle: one registration; then, on one thread and one call at a time,
 * receives, each followed by one send when the request carries a known command; finally one
 * unregistration from another thread, possibly while a receive is pending. Unregistration makes
 * a pending receive return nonzero.
 *
 * One receive may still come after the unregistration: the listener cannot tell a receive it is
 * about to enter from one waiting inside, and only narrows that case to a thread kept off the CPU
 * for longer than its grace period. The library must make such a receive, on a handle already
 * unregistered, return nonzero at once, without blocking and without touching freed state.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque listener handle created by registration; null while not registered. */
typedef void* Ravlink_listener_handle;

/* The two failures of Ravlink_register_listener; any other result is success. */
enum {
    RAVLINK_REGISTER_FAILED = -1,
    RAVLINK_ALREADY_REGISTERED = -2,
};

/*
 * Registers a listener under |listener_id| with a shared buffer of |sb_length| bytes.
 * Returns -1 on failure, -2 if the id is already registered; any other value is success, with a
 * non-null handle stored through |handle|. On -1 and -2 *handle is left null.
 */
int Ravlink_register_listener(Ravlink_listener_handle* handle, uint32_t listener_id,
                              uint32_t sb_length, uint32_t flags);

/*
 * Blocks until the secure world sends a request and copies it into |buf|. Returns 0 on success,
 * nonzero on failure with errno set; EINTR means the wait was interrupted and may be repeated.
 */
int Ravlink_receive_req(Ravlink_listener_handle handle, void* buf, uint32_t len);

/* Delivers the response to the request received last. Returns 0 when sent. */
int Ravlink_send_resp(Ravlink_listener_handle handle, const void* buf, uint32_t len);

/*
 * Unregisters the listener; 0 on success. A pending receive on |handle| then fails, and so must,
 * at once, a receive made on |handle| afterwards.
 */
int Ravlink_unregister_listener(Ravlink_listener_handle handle);

#ifdef __cplusplus
}
#endif
