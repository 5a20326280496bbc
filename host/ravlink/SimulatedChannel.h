// The state behind both faces of the host channel: the listener's calls, its member functions
// here, and the control through which a test plays the secure world (RavlinkHostControl.cpp).
// mLock guards every member; both faces hold it while they touch one. mChanged is signalled on
// every change, since waiters are few.
#pragma once

#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ravlink_host {

struct SimulatedChannel {
    static SimulatedChannel& instance();

    // The listener's side. A failure stores the errno to report in *error.
    int registerListener(Ravlink_listener_handle* handle, uint32_t listenerId, uint32_t sbLength,
                         uint32_t flags, int* error);
    int receive(Ravlink_listener_handle handle, void* buf, uint32_t len, int* error);
    int send(Ravlink_listener_handle handle, const void* buf, uint32_t len, int* error);
    int unregister(Ravlink_listener_handle handle, int* error);

    struct Registration {
        uint32_t listenerId = 0;
        uint32_t bufferSize = 0;
        Ravlink_listener_handle handle = nullptr;
        bool live = true;
        bool receiving = false;
        // Set when the registration ends, for the receive it wakes.
        int wakeResult = -1;
        int wakeError = ECANCELED;
        std::deque<Ticket> queued;
        Ticket received = 0;  // the request to answer; 0 for none
    };

    struct PendingTicket {
        std::vector<uint8_t> request;
        std::shared_ptr<Registration> registration;  // null when no listener took it
        bool awaited = false;
        bool delivered = false;
        bool done = false;
        Reply reply{Outcome::TimedOut, {}};
    };

    using Lock = std::unique_lock<std::mutex>;

    // The helpers of both faces, called with mLock held.

    // The live registration of |handle|, or null after recording why the call may not use it.
    std::shared_ptr<Registration> liveRegistration(const char* call, Ravlink_listener_handle handle,
                                                   int* error);
    // A receive's or send's buffer and length; a violation when either is wrong.
    bool validBuffer(const char* call, const Registration& registration, const void* buf,
                     uint32_t len, int* error);
    void violation(int* error, int errorNumber, const char* format, ...)
            __attribute__((format(printf, 4, 5)));
    void complete(Ticket ticket, Outcome outcome, std::vector<uint8_t> response = {});
    // Ends a registration: its tickets come out Unanswered and a pending receive wakes.
    void drop(Registration& registration, const char* why, int wakeResult, int wakeError);
    size_t receivesUnder(uint32_t listenerId) const;
    // Counts a call and keeps its record while the kind has fewer than mRecordLimit.
    template <typename Record>
    void record(Call call, std::vector<Record>& records, Record entry);
    size_t& countOf(Call call) { return mCounts[static_cast<size_t>(call)]; }
    void clearRecordsLocked();

    static constexpr size_t kNoRecord = static_cast<size_t>(-1);

    std::mutex mLock;
    std::condition_variable mChanged;
    uint64_t mGeneration = 0;  // bumped when records are cleared, so woken calls leave new ones
    uintptr_t mNextHandle = 0;
    Ticket mNextTicket = 1;

    std::map<Ravlink_listener_handle, std::shared_ptr<Registration>> mByHandle;
    std::map<uint32_t, std::shared_ptr<Registration>> mById;
    std::map<Ravlink_listener_handle, std::string> mRetired;  // handle -> why it is gone
    std::map<Ticket, PendingTicket> mTickets;

    std::deque<int> mRegistrationScript;
    std::deque<std::pair<int, int>> mReceiveScript;
    std::deque<int> mSendScript;
    std::deque<int> mUnregistrationScript;
    int mWakeResult = -1;
    int mWakeError = ECANCELED;

    size_t mRecordLimit = kDefaultRecordLimit;
    size_t mCounts[4] = {};  // by Call
    std::map<uint32_t, size_t> mReceivesById;
    std::vector<RegistrationRecord> mRegistrations;
    std::vector<ReceiveRecord> mReceives;
    std::vector<SendRecord> mSends;
    std::vector<UnregistrationRecord> mUnregistrations;
    std::vector<std::string> mViolations;

private:
    SimulatedChannel() = default;
};

}  // namespace ravlink_host
