// The simulated channel's state and the listener's four calls on it.
#include "SimulatedChannel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ravlink_host {
namespace {

// Handles are tokens, never addresses: a listener that dereferences one faults at once, and
// since tokens are never reused, a stale handle is always told apart from a live one.
constexpr uintptr_t kHandleBase = 0xdead0000;
// A handle is kHandleBase + mNextHandle * kHandleStride, so with mNextHandle at 3 it is
// 0xdead0030. The gap lets a value between two tokens be told from an issued one.
constexpr uintptr_t kHandleStride = 0x10;

// Why a handle is gone is kept for the most recent ones only; an older one is still known by
// its place among the tokens issued.
constexpr size_t kRetiredReasonsKept = 256;

}  // namespace

SimulatedChannel& SimulatedChannel::instance() {
    // Never destroyed: a listener thread may still be inside a call while the process exits.
    static SimulatedChannel* channel = new SimulatedChannel;
    return *channel;
}

// Callers hold mLock. A description longer than 255 characters is cut by vsnprintf.
void SimulatedChannel::violation(int* error, int errorNumber, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    mViolations.emplace_back(text);
    *error = errorNumber;
    mChanged.notify_all();
}

// Returns a shared pointer so that the caller keeps the registration even if another thread
// unregisters it meanwhile. On null, the violation is already recorded and *error is EBADF, so the
// caller just returns -1.
std::shared_ptr<SimulatedChannel::Registration> SimulatedChannel::liveRegistration(
        const char* call, Ravlink_listener_handle handle, int* error) {
    if (handle == nullptr) {
        violation(error, EBADF, "%s: null handle", call);
        return nullptr;
    }
    auto live = mByHandle.find(handle);
    if (live != mByHandle.end()) return live->second;
    auto retired = mRetired.find(handle);
    const uintptr_t token = reinterpret_cast<uintptr_t>(handle);
    if (retired != mRetired.end()) {
        violation(error, EBADF, "%s: handle %p %s", call, handle, retired->second.c_str());
    } else if (token > kHandleBase && token <= kHandleBase + mNextHandle * kHandleStride &&
               (token - kHandleBase) % kHandleStride == 0) {
        // The stored reason was evicted, but the token is one that was issued. With mNextHandle at
        // 3, 0xdead0020 lands here, while 0xdead0025 fails the stride test and 0xdead0040 the
        // upper bound.
        violation(error, EBADF, "%s: handle %p was unregistered or dropped by a reset", call,
                  handle);
    } else {
        violation(error, EBADF, "%s: handle %p was never registered", call, handle);
    }
    return nullptr;
}

// The first outcome stands: later calls for a finished ticket return early. The entry stays in
// mTickets until await() erases it, so a reply can be collected after the registration is gone.
void SimulatedChannel::complete(Ticket ticket, Outcome outcome, std::vector<uint8_t> response) {
    auto it = mTickets.find(ticket);
    if (it == mTickets.end() || it->second.done) return;  // gave up waiting already
    it->second.done = true;
    // delivered was set by receive(), so a request dropped while queued is Unanswered with false,
    // and one dropped after being received is Unanswered with true.
    it->second.reply = Reply{outcome, std::move(response), it->second.delivered};
    mChanged.notify_all();
}

// Needs mLock and a shared pointer held by the caller, since both map entries are erased here. A
// blocked receive wakes once the lock is free and reads live, wakeResult and wakeError from the
// registration itself.
void SimulatedChannel::drop(Registration& registration, const char* why, int wakeResult,
                            int wakeError) {
    registration.live = false;
    registration.wakeResult = wakeResult;
    registration.wakeError = wakeError;
    for (Ticket ticket : registration.queued) complete(ticket, Outcome::Unanswered);
    registration.queued.clear();
    if (registration.received != 0) complete(registration.received, Outcome::Unanswered);
    registration.received = 0;

    char reason[96];
    // Completes the message in liveRegistration(), for example "Ravlink_send_resp: handle
    // 0xdead0010 of listener 7 was unregistered". With a ten-digit id and the reset's reason the
    // text is 60 characters, within the 96 bytes.
    snprintf(reason, sizeof(reason), "of listener %u %s", registration.listenerId, why);
    mRetired[registration.handle] = reason;
    // Tokens grow, so the first entry is the oldest.
    if (mRetired.size() > kRetiredReasonsKept) mRetired.erase(mRetired.begin());
    mById.erase(registration.listenerId);
    mByHandle.erase(registration.handle);  // may release |registration|'s last map reference
    mChanged.notify_all();
}

size_t SimulatedChannel::receivesUnder(uint32_t listenerId) const {
    auto it = mReceivesById.find(listenerId);
    return it == mReceivesById.end() ? 0 : it->second;
}

// With mRecordLimit at 2, three sends give a count of 3 and two records. Receives do not use this,
// because their record is opened on entry and completed later.
template <typename Record>
void SimulatedChannel::record(Call call, std::vector<Record>& records, Record entry) {
    ++countOf(call);
    if (records.size() < mRecordLimit) records.push_back(std::move(entry));
}

int SimulatedChannel::registerListener(Ravlink_listener_handle* handle, uint32_t listenerId,
                                       uint32_t sbLength, uint32_t flags, int* error) {
    Lock lock(mLock);
    if (handle == nullptr) {
        violation(error, EINVAL, "Ravlink_register_listener(listener %u): null handle pointer",
                  listenerId);
        return -1;
    }
    int result = 0;
    if (mById.count(listenerId) != 0) {
        result = -2;
    } else if (!mRegistrationScript.empty()) {
        result = mRegistrationScript.front();
        mRegistrationScript.pop_front();
    }
    record(Call::Registration, mRegistrations, {listenerId, sbLength, flags, result});
    mChanged.notify_all();
    if (result == -1 || result == -2) {
        *error = result == -2 ? EEXIST : EIO;
        return result;
    }
    auto registration = std::make_shared<Registration>();
    registration->listenerId = listenerId;
    registration->bufferSize = sbLength;
    // The increment comes first, so no handle equals kHandleBase, which is why liveRegistration()
    // tests token > kHandleBase. A failed registration uses up no token.
    registration->handle =
            reinterpret_cast<Ravlink_listener_handle>(kHandleBase + ++mNextHandle * kHandleStride);
    mByHandle[registration->handle] = registration;
    mById[listenerId] = registration;
    *handle = registration->handle;
    return result;
}

// The length must match exactly: with a registered size of 20, both 19 and 21 are refused.
// receive() and send() call this before they change any state, so a refused call does not give up
// the request still to be answered.
bool SimulatedChannel::validBuffer(const char* call, const Registration& registration,
                                   const void* buf, uint32_t len, int* error) {
    if (buf == nullptr) {
        violation(error, EINVAL, "%s on listener %u: null buffer", call, registration.listenerId);
        return false;
    }
    if (len != registration.bufferSize) {
        violation(error, EINVAL, "%s on listener %u: length %u, registered buffer size %u", call,
                  registration.listenerId, len, registration.bufferSize);
        return false;
    }
    return true;
}

int SimulatedChannel::receive(Ravlink_listener_handle handle, void* buf, uint32_t len, int* error) {
    static const char kCall[] = "Ravlink_receive_req";
    Lock lock(mLock);
    std::shared_ptr<Registration> registration = liveRegistration(kCall, handle, error);
    if (!registration) return -1;
    const uint32_t id = registration->listenerId;
    if (registration->receiving) {
        violation(error, EBUSY, "%s on listener %u: another receive is in progress on the handle",
                  kCall, id);
        return -1;
    }
    if (!validBuffer(kCall, *registration, buf, len, error)) return -1;

    // Responses match the request received last, so moving on leaves the previous one unanswered.
    if (registration->received != 0) {
        complete(registration->received, Outcome::Unanswered);
        registration->received = 0;
    }
    // The record, if one is kept, is completed when the receive returns, unless the records
    // were cleared meanwhile.
    const size_t kept = mReceives.size() < mRecordLimit ? mReceives.size() : kNoRecord;
    // clearRecords() may empty mReceives during the wait, after which the index in kept could be
    // past the end or belong to a newer receive. A changed generation tells finishRecord to leave
    // the records alone.
    const uint64_t generation = mGeneration;
    ++countOf(Call::Receive);
    ++mReceivesById[id];
    if (kept != kNoRecord) mReceives.push_back({id, true, 0, 0});
    mChanged.notify_all();
    auto finishRecord = [&](int result, int errorNumber) {
        if (kept != kNoRecord && generation == mGeneration) {
            mReceives[kept] = {id, false, result, errorNumber};
        }
    };

    // A scripted failure leaves queued requests for the next receive, but the previous request has
    // already been given up as Unanswered above.
    if (!mReceiveScript.empty()) {
        const auto [result, errorNumber] = mReceiveScript.front();
        mReceiveScript.pop_front();
        finishRecord(result, errorNumber);
        *error = errorNumber;
        return result;
    }

    // The lock has been held since entry, so a waiter woken by the notify above cannot look until
    // the wait below releases it, when receiving is already true.
    registration->receiving = true;
    mChanged.wait(lock, [&] { return !registration->live || !registration->queued.empty(); });
    registration->receiving = false;

    int result = registration->wakeResult;
    int errorNumber = registration->wakeError;
    // live is tested, not the queue: a request may wake this thread and be dropped before it gets
    // the lock, and drop() has then emptied the queue. The wake result stands in that case.
    if (registration->live) {
        const Ticket ticket = registration->queued.front();
        registration->queued.pop_front();
        // The entry must exist: await() takes a timed-out ticket out of the queue before erasing
        // it from mTickets.
        PendingTicket& pending = mTickets.at(ticket);
        pending.delivered = true;
        const std::vector<uint8_t>& request = pending.request;
        const size_t copied = std::min<size_t>(request.size(), len);
        // An empty request has no bytes to copy from (its data() may be null).
        if (copied != 0) memcpy(buf, request.data(), copied);
        // A 5-byte request in a 20-byte buffer is followed by 15 zeros; a 20-byte request in an
        // 8-byte buffer is cut to 8 and nothing is zeroed.
        memset(static_cast<uint8_t*>(buf) + copied, 0, len - copied);
        registration->received = ticket;
        result = 0;
        errorNumber = 0;
    }
    finishRecord(result, errorNumber);
    mChanged.notify_all();
    *error = errorNumber;
    return result;
}

int SimulatedChannel::send(Ravlink_listener_handle handle, const void* buf, uint32_t len,
                           int* error) {
    static const char kCall[] = "Ravlink_send_resp";
    Lock lock(mLock);
    std::shared_ptr<Registration> registration = liveRegistration(kCall, handle, error);
    if (!registration) return -1;
    const uint32_t id = registration->listenerId;
    if (registration->receiving) {
        violation(error, EBUSY, "%s on listener %u while a receive is in progress on the handle",
                  kCall, id);
        return -1;
    }
    if (!validBuffer(kCall, *registration, buf, len, error)) return -1;
    if (registration->received == 0) {
        violation(error, EPROTO, "%s on listener %u: no received request left to answer", kCall,
                  id);
        return -1;
    }

    const uint8_t* bytes = static_cast<const uint8_t*>(buf);
    std::vector<uint8_t> response(bytes, bytes + len);
    int result = 0;
    if (!mSendScript.empty()) {
        result = mSendScript.front();
        mSendScript.pop_front();
        *error = EIO;
    } else {
        // If await() timed out, complete() finds no ticket and the answer goes nowhere, yet the
        // send still returns 0. The response is passed as a copy because the record below takes
        // the original.
        complete(registration->received, Outcome::Answered, response);
        registration->received = 0;
    }
    record(Call::Send, mSends, {id, std::move(response), result});
    mChanged.notify_all();
    return result;
}

int SimulatedChannel::unregister(Ravlink_listener_handle handle, int* error) {
    Lock lock(mLock);
    // receiving is not checked here, because unregistering from another thread is how a blocked
    // receive is ended. The shared pointer keeps listenerId readable for the record after drop().
    std::shared_ptr<Registration> registration =
            liveRegistration("Ravlink_unregister_listener", handle, error);
    if (!registration) return -1;
    int result = 0;
    if (!mUnregistrationScript.empty()) {
        result = mUnregistrationScript.front();
        mUnregistrationScript.pop_front();
        *error = EIO;
    } else {
        drop(*registration, "was unregistered", mWakeResult, mWakeError);
    }
    record(Call::Unregistration, mUnregistrations, {registration->listenerId, result});
    mChanged.notify_all();
    return result;
}

void SimulatedChannel::clearRecordsLocked() {
    ++mGeneration;
    for (size_t& count : mCounts) count = 0;
    // waitForReceivePending() counts from zero again, so a receive already blocked no longer
    // satisfies receivesMade = 1.
    mReceivesById.clear();
    // Swapped with empty vectors rather than cleared, so that their memory goes too.
    std::vector<RegistrationRecord>().swap(mRegistrations);
    std::vector<ReceiveRecord>().swap(mReceives);
    std::vector<SendRecord>().swap(mSends);
    std::vector<UnregistrationRecord>().swap(mUnregistrations);
}

}  // namespace ravlink_host
