// The secure world's face of the simulated channel.
#include "RavlinkHostControl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "SimulatedChannel.h"

namespace ravlink_host {
namespace {

// The channel, held under its lock for as long as this lives.
class LockedChannel {
public:
    // mChannel is declared before mLock, so it is bound first and the lock can be taken through
    // it; swapping the two members would lock through an unbound reference.
    LockedChannel() : mChannel(SimulatedChannel::instance()), mLock(mChannel.mLock) {}

    // Used on a temporary, as in LockedChannel()->mSends, the lock lasts to the end of the full
    // expression, so a returned copy is finished before the lock is released.
    SimulatedChannel* operator->() { return &mChannel; }

    // Waits on the channel's changes until |ready| holds; false if |deadline| passes first.
    template <typename Predicate>
    bool waitUntil(std::chrono::steady_clock::time_point deadline, Predicate ready) {
        return mChannel.mChanged.wait_until(mLock, deadline, ready);
    }

private:
    SimulatedChannel& mChannel;
    SimulatedChannel::Lock mLock;
};

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void misuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("ravlink_host: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    abort();
}

}  // namespace

const char* toString(Outcome outcome) {
    switch (outcome) {
        case Outcome::Answered:
            return "Answered";
        case Outcome::Unanswered:
            return "Unanswered";
        case Outcome::NoListener:
            return "NoListener";
        case Outcome::TimedOut:
            return "TimedOut";
    }
    return "?";
}

Ticket submit(uint32_t listenerId, const void* request, size_t length) {
    if (length > kMaxRequestSize) {
        misuse("submit: a request of %zu bytes is longer than %zu", length, kMaxRequestSize);
    }
    if (request == nullptr && length != 0) misuse("submit: null request of %zu bytes", length);
    LockedChannel channel;
    const Ticket ticket = channel->mNextTicket++;
    SimulatedChannel::PendingTicket& pending = channel->mTickets[ticket];
    if (length != 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(request);
        pending.request.assign(bytes, bytes + length);
    }
    auto registration = channel->mById.find(listenerId);
    if (registration == channel->mById.end()) {
        // Done from the start, so await() returns without waiting: a request to an unregistered id
        // with a 10 s timeout comes back at once.
        pending.done = true;
        pending.reply = Reply{Outcome::NoListener, {}};
    } else {
        // The ticket shares ownership of the registration, so await() can still reach its queue
        // after the listener has been unregistered.
        pending.registration = registration->second;
        registration->second->queued.push_back(ticket);
    }
    // Receives and the secure world's waits share one condition variable, so notify_one could wake
    // a thread whose condition is still false and leave the blocked receive asleep.
    channel->mChanged.notify_all();
    return ticket;
}

Reply await(Ticket ticket, std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    LockedChannel channel;
    auto it = channel->mTickets.find(ticket);
    if (it == channel->mTickets.end() || it->second.awaited) {
        misuse("await: ticket %llu was never issued or is awaited already",
               static_cast<unsigned long long>(ticket));
    }
    SimulatedChannel::PendingTicket& pending = it->second;
    // Set before the wait releases the lock, so a second await() of the same ticket aborts instead
    // of sharing an entry that is erased below.
    pending.awaited = true;
    const bool done = channel.waitUntil(deadline, [&] { return pending.done; });
    Reply reply = done ? std::move(pending.reply) : Reply{Outcome::TimedOut, {}, pending.delivered};
    // A ticket still queued is taken out so that no receive looks up an erased entry. If it was
    // received already, the queue no longer has it and this changes nothing; a later send then
    // finds no ticket and its answer is discarded.
    if (!done && pending.registration) {
        std::deque<Ticket>& queued = pending.registration->queued;
        queued.erase(std::remove(queued.begin(), queued.end(), ticket), queued.end());
    }
    channel->mTickets.erase(it);
    channel->mChanged.notify_all();
    return reply;
}

Reply sendRequest(uint32_t listenerId, const void* request, size_t length,
                  std::chrono::milliseconds timeout) {
    return await(submit(listenerId, request, length), timeout);
}

bool waitForReceivePending(uint32_t listenerId, std::chrono::milliseconds timeout,
                           size_t receivesMade) {
    const auto deadline = deadlineAfter(timeout);
    LockedChannel channel;
    // receiving stays true until the woken receive has the lock again, so a non-empty queue means
    // that receive is about to return. The blocked receive counts itself: after one answered
    // request, receivesMade = 2 waits until the listener has come back for more.
    return channel.waitUntil(deadline, [&] {
        auto it = channel->mById.find(listenerId);
        return it != channel->mById.end() && it->second->receiving && it->second->queued.empty() &&
               channel->receivesUnder(listenerId) >= receivesMade;
    });
}

bool waitForCalls(Call call, size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    LockedChannel channel;
    return channel.waitUntil(deadline, [&] { return channel->countOf(call) >= count; });
}

void scriptRegistration(int result) {
    // Scripts need no notify: they are read when a call enters the channel, and no wait depends on
    // them. A receive that is already blocked is therefore untouched by a new entry.
    LockedChannel()->mRegistrationScript.push_back(result);
}

void scriptReceiveFailure(int result, int error) {
    if (result == 0) misuse("scriptReceiveFailure: 0 is not a failure");
    LockedChannel()->mReceiveScript.emplace_back(result, error);
}

void scriptSendFailure(int result) {
    if (result == 0) misuse("scriptSendFailure: 0 is not a failure");
    LockedChannel()->mSendScript.push_back(result);
}

void scriptUnregistrationFailure(int result) {
    if (result == 0) misuse("scriptUnregistrationFailure: 0 is not a failure");
    LockedChannel()->mUnregistrationScript.push_back(result);
}

void setUnregisterWake(int result, int error) {
    if (result == 0) misuse("setUnregisterWake: a woken receive must fail");
    LockedChannel channel;
    // unregister() copies these into the registration through drop(), so a later change does not
    // alter a receive that is already being woken.
    channel->mWakeResult = result;
    channel->mWakeError = error;
}

void setRecordLimit(size_t limit) {
    LockedChannel()->mRecordLimit = limit;
}

size_t callCount(Call call) {
    return LockedChannel()->countOf(call);
}

std::vector<RegistrationRecord> registrations() {
    return LockedChannel()->mRegistrations;
}

std::vector<ReceiveRecord> receives() {
    return LockedChannel()->mReceives;
}

std::vector<SendRecord> sends() {
    return LockedChannel()->mSends;
}

std::vector<UnregistrationRecord> unregistrations() {
    return LockedChannel()->mUnregistrations;
}

bool isRegistered(uint32_t listenerId) {
    return LockedChannel()->mById.count(listenerId) != 0;
}

std::vector<std::string> violations() {
    return LockedChannel()->mViolations;
}

std::vector<std::string> takeViolations() {
    std::vector<std::string> taken;
    // Swapping under one lock leaves no gap in which a violation could be added between reading
    // the list and emptying it.
    taken.swap(LockedChannel()->mViolations);
    return taken;
}

void clearRecords() {
    LockedChannel channel;
    channel->clearRecordsLocked();
    channel->mChanged.notify_all();
}

void reset() {
    LockedChannel channel;
    std::vector<std::shared_ptr<SimulatedChannel::Registration>> live;
    // drop() erases from mByHandle, so walking that map directly would invalidate the iterator;
    // the copied pointers also keep each registration alive while drop() works on it.
    for (const auto& entry : channel->mByHandle) live.push_back(entry.second);
    for (const auto& registration : live) {
        channel->drop(*registration, "was dropped by a reset of the channel", -1, ECANCELED);
    }
    // Receives woken by the drops run after this lock is released and see a new generation, so
    // they write nothing into the fresh records.
    channel->clearRecordsLocked();
    channel->mRecordLimit = kDefaultRecordLimit;
    channel->mRegistrationScript.clear();
    channel->mReceiveScript.clear();
    channel->mSendScript.clear();
    channel->mUnregistrationScript.clear();
    channel->mWakeResult = -1;
    channel->mWakeError = ECANCELED;
    std::vector<std::string>().swap(channel->mViolations);
    channel->mChanged.notify_all();
}

}  // namespace ravlink_host
