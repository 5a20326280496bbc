// How stop() and the request thread agree that no call reaches the secure channel with an
// unregistered handle.
//
// stop() raises mStopping and waits until no request is being handled; only then does it
// unregister. While mStopping is raised the request thread neither starts a receive nor begins
// handling a request it has received: it waits to learn whether the unregistration succeeded.
// If it did, the handle is gone and the thread ends; if it failed, both carry on as before.
// A request received just as stopping began is therefore dropped rather than answered on a dead
// handle, and a request being handled is answered before the listener unregisters.
//
// The one gap the channel's contract leaves open is a receive the thread has decided to make but
// not yet entered when stop() unregisters; the channel offers no way to tell it from a pending
// receive, which is what unregistration is meant to end.
#pragma once

#include "UIDLookupListener.h"

namespace stop_handshake {

// Request thread, before each receive: the handle to receive on, or null when unregistered.
void* awaitReceive(UIDLookupListener::Impl& impl);
// Request thread, after a successful receive: true when the request may be handled.
bool beginRequest(UIDLookupListener::Impl& impl);
// Request thread, once the request has been answered (or passed over).
void endRequest(UIDLookupListener::Impl& impl);

// stop(): waits until no request is being handled and keeps new ones from starting.
void beginStop(UIDLookupListener::Impl& impl);
// stop(), after the unregistration: clears the handle when it succeeded and lets the thread on.
void finishStop(UIDLookupListener::Impl& impl, bool unregistered);

}  // namespace stop_handshake
