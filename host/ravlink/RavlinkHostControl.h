// Control of the host's libRavlinkAPI: the test or demo plays the secure world through it.
//
// The four C functions of RavlinkAPI.h are the listener's side of the channel; this header is
// the other side. The listener never includes it. Everything here is thread-safe: several
// threads may act as the secure world at once, next to the listener's own threads.
//
// Behaviour of the C functions on this host:
//   - Registration creates a handle and returns 0, or -2 when a listener is already registered
//     under the id. On -1 and -2 *handle is not written. Scripts below can change the result.
//   - A receive blocks until a request for its listener id is queued, then copies it into the
//     buffer (the rest of the buffer is zero-filled) and returns 0.
//   - A send delivers the response to the request that the handle received last; each such
//     request takes one response.
//   - Unregistration ends a pending receive on the handle: it returns -1 with errno ECANCELED
//     (never EINTR, so a listener does not retry on a handle that is gone). setUnregisterWake()
//     changes this for tests of the retry path.
//   - A call that breaks the calling contract (see violations()) is recorded, changes nothing,
//     consumes no script and returns -1 with errno set (EBADF bad handle, EBUSY call overlapping
//     a receive, EINVAL bad buffer or length, EPROTO send with no request to answer).
//   - Other failures set errno too: EEXIST with -2 from registration, EIO with a scripted
//     registration, send or unregistration failure; a scripted receive sets the errno scripted.
//
// Misuse of this interface itself (a request above kMaxRequestSize bytes, a ticket unknown or
// awaited twice, a scripted "failure" of 0) is a bug in the test and aborts with a message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RavlinkAPI.h"

namespace ravlink_host {

// Largest request the secure world sends; the listener's shared buffer holds it.
constexpr size_t kMaxRequestSize = 20;

// ---- The listener's four calls under names of their own ----
//
// What the C functions of RavlinkAPI.h do, errno included. libRavlinkAPI.so's functions hand on
// to these; a process whose C names are bound to another libRavlinkAPI.so (the bridge's
// system-side client) reaches the simulated channel through them, as the bridge's service does.
int registerListener(Ravlink_listener_handle* handle, uint32_t listenerId, uint32_t sbLength,
                     uint32_t flags);
int receiveRequest(Ravlink_listener_handle handle, void* buf, uint32_t len);
int sendResponse(Ravlink_listener_handle handle, const void* buf, uint32_t len);
int unregisterListener(Ravlink_listener_handle handle);

// ---- The secure world's requests ----

enum class Outcome {
    // The listener sent a response; Reply::response holds its bytes.
    Answered,
    // The listener will never answer: it was unregistered (or the channel reset) while the
    // request was queued or after receiving it, or it went on to another receive without
    // answering. Reported as soon as that happens.
    Unanswered,
    // No listener was registered under the id when the request was submitted.
    NoListener,
    // The timeout passed first. A request still queued is withdrawn; one already received stays
    // the handle's request to answer, but its answer reaches no one.
    TimedOut,
};

// "Answered", "Unanswered", "NoListener" or "TimedOut".
const char* toString(Outcome outcome);

struct Reply {
    Outcome outcome;
    std::vector<uint8_t> response;  // empty unless Answered
    // A receive returned the request to the listener while it was registered. Unanswered with
    // this set is a request the listener was given and left without a response.
    bool delivered = false;
};

using Ticket = uint64_t;

// Queues a request of |length| (at most kMaxRequestSize) bytes for the listener registered under
// |listenerId| and returns at once; |request| may be null when |length| is 0. Requests to one
// listener are received in submission order. A request shorter than the receive buffer (an
// empty one too) arrives followed by zeros; a longer one is cut to it.
Ticket submit(uint32_t listenerId, const void* request, size_t length);

// Waits up to |timeout| for the outcome of |ticket|. Each ticket is awaited exactly once.
Reply await(Ticket ticket, std::chrono::milliseconds timeout);

// submit() and await() in one call.
Reply sendRequest(uint32_t listenerId, const void* request, size_t length,
                  std::chrono::milliseconds timeout);

// ---- Sync points: return true when the condition holds, false if the timeout passed ----

// A receive on the listener registered under |listenerId| is blocked waiting for a request, and
// at least |receivesMade| receives have been made under that id since the records were last
// cleared (by reset() or clearRecords()).
bool waitForReceivePending(uint32_t listenerId, std::chrono::milliseconds timeout,
                           size_t receivesMade = 1);

enum class Call { Registration, Receive, Send, Unregistration };

// At least |count| calls of the kind have been made since the records were last cleared, as
// callCount() counts them (a receive counts from the moment it is entered).
bool waitForCalls(Call call, size_t count, std::chrono::milliseconds timeout);

// ---- Scripted results: queues, one entry consumed by each call that keeps the contract ----

// The next successful registration returns |result| instead of 0. -1 and -2 make it fail with
// the handle not written; any other value succeeds with a handle. Registering an id that is
// already registered still returns -2 and leaves the script alone.
void scriptRegistration(int result);
// The next receive returns |result| (nonzero) with errno |error| at once instead of waiting.
void scriptReceiveFailure(int result, int error);
// The next send returns |result| (nonzero); nothing is delivered and the request stays to answer.
void scriptSendFailure(int result);
// The next unregistration returns |result| (nonzero); the handle stays registered.
void scriptUnregistrationFailure(int result);
// What a receive woken by unregistration returns, until the next reset; -1 / ECANCELED by
// default. A setting, not a queue.
void setUnregisterWake(int result, int error);

// ---- Records of the calls that kept the contract, in call order ----
//
// Every such call is counted. Its full record is kept only for the first recordLimit calls of
// its kind, so that a long run's memory is the listener's, not the records'. Counts and records
// run from the last reset() or clearRecords().

// How many records of each kind are kept until a test sets another limit.
constexpr size_t kDefaultRecordLimit = 1024;

// Keeps the records of the first |limit| calls of each kind from now on (SIZE_MAX: all of
// them); records already kept stay. reset() restores kDefaultRecordLimit.
void setRecordLimit(size_t limit);

// The calls of the kind made, recorded or not.
size_t callCount(Call call);

struct RegistrationRecord {
    uint32_t listenerId;
    uint32_t bufferSize;
    uint32_t flags;
    int result;
};

struct ReceiveRecord {
    uint32_t listenerId;
    bool pending;  // still blocked when the records were taken; result and error are then 0
    int result;    // 0 when a request was delivered
    int error;     // errno set with a nonzero result, else 0
};

struct SendRecord {
    uint32_t listenerId;
    std::vector<uint8_t> bytes;
    int result;  // 0 when delivered
};

struct UnregistrationRecord {
    uint32_t listenerId;
    int result;
};

std::vector<RegistrationRecord> registrations();
std::vector<ReceiveRecord> receives();
std::vector<SendRecord> sends();
std::vector<UnregistrationRecord> unregistrations();

// Forgets every record and count and releases their memory. Registrations, queued and received
// requests, pending receives, scripts, settings and violations stay as they are; a receive
// pending now completes no record.
void clearRecords();

// True while a listener is registered under |listenerId|.
bool isRegistered(uint32_t listenerId);

// ---- Contract violations by the listener ----
//
// Recorded, one readable description each: a call with a null handle, a handle never registered,
// unregistered, or dropped by reset(); a send with no received request left to answer; a receive
// or send while a receive is in progress on the same handle; a receive or send whose length is
// not the registered buffer size, or whose buffer is null; a registration with a null handle
// pointer.

std::vector<std::string> violations();
// Returns the violations and forgets them, for tests that provoke them on purpose.
std::vector<std::string> takeViolations();

// ---- Test isolation ----

// Returns the channel to its initial state: records and counts (as by clearRecords()),
// violations and scripts are cleared, and the unregister wake and the record limit are
// restored. Live registrations are dropped as if unregistered: a receive blocked on one returns
// -1 with errno ECANCELED, queued and received requests come out Unanswered (waiters in await()
// wake at once), and later calls with such a handle are violations. Tickets already issued stay
// valid for one await(). To clear the records alone, use clearRecords().
void reset();

}  // namespace ravlink_host
