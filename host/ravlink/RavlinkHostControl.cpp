// The secure world's face of the simulated channel.
#include "RavlinkHostControl.h"

#include "SimulatedChannel.h"

namespace ravlink_host {
namespace {
// Calls to other members take mLock on their own, so two calls made through this accessor are two
// separate critical sections.
SimulatedChannel& channel() {
    return SimulatedChannel::instance();
}
}  // namespace

// Returns string literals, so the pointer stays valid for the whole run and is not to be freed.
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
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new Outcome is left without a name.
    return "?";
}

Ticket submit(uint32_t listenerId, const void* request, size_t length) {
    return channel().submit(listenerId, request, length);
}

Reply await(Ticket ticket, std::chrono::milliseconds timeout) {
    return channel().await(ticket, timeout);
}

// The submission is an argument of await(), so it finishes first and the timeout starts only once
// the request is queued. The ticket is never handed out, so no other caller can await it by
// mistake.
Reply sendRequest(uint32_t listenerId, const void* request, size_t length,
                  std::chrono::milliseconds timeout) {
    return channel().await(channel().submit(listenerId, request, length), timeout);
}

bool waitForReceivePending(uint32_t listenerId, std::chrono::milliseconds timeout,
                           size_t receivesMade) {
    return channel().waitForReceivePending(listenerId, timeout, receivesMade);
}

bool waitForCalls(Call call, size_t count, std::chrono::milliseconds timeout) {
    return channel().waitForCalls(call, count, timeout);
}

// Unlike the three failure scripts below, this one accepts 0: scripting 0 and then -1 lets one
// registration succeed and makes the next one fail.
void scriptRegistration(int result) {
    channel().scriptRegistration(result);
}

void scriptReceiveFailure(int result, int error) {
    channel().scriptReceiveFailure(result, error);
}

void scriptSendFailure(int result) {
    channel().scriptSendFailure(result);
}

void scriptUnregistrationFailure(int result) {
    channel().scriptUnregistrationFailure(result);
}

// Takes effect when a later unregistration drops its handle; a receive that was already woken
// keeps the values copied for it then.
void setUnregisterWake(int result, int error) {
    channel().setUnregisterWake(result, error);
}

void setRecordLimit(size_t limit) {
    channel().setRecordLimit(limit);
}

size_t callCount(Call call) {
    return channel().callCount(call);
}

std::vector<RegistrationRecord> registrations() {
    return channel().registrations();
}

std::vector<ReceiveRecord> receives() {
    return channel().receives();
}

std::vector<SendRecord> sends() {
    return channel().sends();
}

std::vector<UnregistrationRecord> unregistrations() {
    return channel().unregistrations();
}

bool isRegistered(uint32_t listenerId) {
    return channel().isRegistered(listenerId);
}

std::vector<std::string> violations() {
    return channel().violations();
}

// Reading and emptying happen under one lock, so a violation recorded by another thread meanwhile
// is either returned here or kept for the next call.
std::vector<std::string> takeViolations() {
    return channel().takeViolations();
}

void clearRecords() {
    channel().clearRecords();
}

void reset() {
    channel().reset();
}

}  // namespace ravlink_host
