// The secure world's side of a loaded run: a mix of requests and, for each, the exact bytes its
// answer must carry. The UUIDs were computed outside the code under test (python3: hashlib.sha1
// over the default namespace's 16 in-memory bytes and the name; first 16 bytes; byte 6 =
// b & 0x0F | 0x50; byte 8 = b & 0x1F | 0x80), so a run compares the listener with an independent
// derivation. Shared by the stop-cycle test and the soak.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <utils/String16.h>

#include "AppInfoTable.h"
#include "RavlinkHostControl.h"

namespace morrowgate::testing::traffic {

using Bytes = std::array<uint8_t, 20>;

struct Request {
    const char* kind;
    uint32_t cmdId;
    uint32_t uid;
    size_t length;  // bytes sent: 20, or 0 for an empty request (command 0)
    bool answered;  // false when the listener must leave it unanswered
    Bytes answer;   // status, then the UUID's 16 bytes
};

constexpr Bytes kBadParameters = {0x06, 0x00, 0xff, 0xff};
constexpr Bytes kGeneric = {0x00, 0x00, 0xff, 0xff};

// Digest bytes first, first + 1, ... for 20 bytes, as the service's table holds them.
inline std::vector<uint8_t> digestFrom(uint8_t first) {
    std::vector<uint8_t> digest(20);
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(first + i);
    return digest;
}

// What the service must know for the answers below; uid 10002 it must not know.
inline sample::AppInfoTable appTable() {
    sample::AppInfoTable table;
    table[10000].packageNames = {android::String16("com.example.app")};
    table[10000].certificate = digestFrom(0x00);
    table[10001].packageNames = {android::String16("com.example.mail"),
                                 android::String16("com.example.mail.sync")};
    table[10001].certificate = digestFrom(0xA0);
    return table;
}

// clang-format off
constexpr Request kRequests[] = {
    {"system uid 0", 0x1000, 0, 20, true,
     {0x00, 0x00, 0x00, 0x00, 0x38, 0xb7, 0x62, 0x6d, 0x62, 0x02,
      0x56, 0x95, 0x92, 0xfb, 0xf9, 0x26, 0x5b, 0x16, 0xe6, 0xa6}},
    {"system uid 1000", 0x1000, 1000, 20, true,
     {0x00, 0x00, 0x00, 0x00, 0x74, 0xfc, 0xf7, 0x3e, 0x2c, 0x51,
      0x56, 0xe8, 0x98, 0x1e, 0x35, 0x72, 0x40, 0x59, 0x17, 0x62}},
    {"system uid 9999", 0x1000, 9999, 20, true,
     {0x00, 0x00, 0x00, 0x00, 0x5b, 0x1e, 0x1e, 0xc7, 0xd3, 0x89,
      0x5b, 0x9f, 0x8b, 0x96, 0x1b, 0x32, 0x96, 0x1c, 0x12, 0xe0}},
    // "com.example.app" + hex of digestFrom(0x00)
    {"app uid 10000", 0x1000, 10000, 20, true,
     {0x00, 0x00, 0x00, 0x00, 0x77, 0xa7, 0x6a, 0xff, 0xf1, 0x6b,
      0x59, 0xa5, 0x83, 0x8c, 0xa8, 0x2c, 0xb7, 0x61, 0x7e, 0x4b}},
    // "com.example.mail" + "com.example.mail.sync" + hex of digestFrom(0xA0)
    {"app uid 10001, two packages", 0x1000, 10001, 20, true,
     {0x00, 0x00, 0x00, 0x00, 0x54, 0xce, 0x5e, 0xa8, 0x06, 0xed,
      0x50, 0xdf, 0x9a, 0xd6, 0x1b, 0x4a, 0x72, 0x23, 0x35, 0x3e}},
    {"app uid unknown to the service", 0x1000, 10002, 20, true, kGeneric},
    {"refused uid 20000", 0x1000, 20000, 20, true, kBadParameters},
    {"refused uid 4294967295", 0x1000, 4294967295u, 20, true, kBadParameters},
    {"unknown command 0x2000", 0x2000, 1000, 20, false, {}},
    {"empty request", 0, 0, 0, false, {}},
};
// clang-format on

constexpr size_t kRequestKinds = sizeof(kRequests) / sizeof(kRequests[0]);

// The bytes the secure world sends for |request|.
inline Bytes requestBytes(const Request& request) {
    Bytes bytes{};
    memcpy(bytes.data(), &request.cmdId, sizeof(request.cmdId));
    memcpy(bytes.data() + 4, &request.uid, sizeof(request.uid));
    return bytes;
}

// Whether the listener asks the client-app-info service to answer |request|.
inline bool asksService(const Request& request) {
    return request.cmdId == 0x1000 && request.uid >= 10000 && request.uid <= 19999;
}

inline bool carries(const ravlink_host::Reply& reply, const Bytes& bytes) {
    return reply.response.size() == bytes.size() &&
           memcmp(reply.response.data(), bytes.data(), bytes.size()) == 0;
}

enum class Verdict {
    Answered,
    RefusedStopping,      // an application uid refused because the listener was stopping
    Unanswered,           // never delivered, or a command that gets no answer
    DeliveredUnanswered,  // delivered and left without the answer it should have had
    NoListener,
    Wrong,
};

// An answer must be exact, or the refusal of an application uid while a stop of the listener
// overlapped the request (|stopOverlapped|); an unanswerable request must stay unanswered, and
// nothing may time out (a hang).
inline Verdict judge(const Request& request, const ravlink_host::Reply& reply,
                     bool stopOverlapped = false) {
    switch (reply.outcome) {
        case ravlink_host::Outcome::Answered:
            if (request.answered && carries(reply, request.answer)) {
                return Verdict::Answered;
            }
            if (stopOverlapped && asksService(request) && carries(reply, kGeneric)) {
                return Verdict::RefusedStopping;
            }
            return Verdict::Wrong;
        case ravlink_host::Outcome::Unanswered:
            return reply.delivered && request.answered ? Verdict::DeliveredUnanswered
                                                       : Verdict::Unanswered;
        case ravlink_host::Outcome::NoListener:
            return Verdict::NoListener;
        case ravlink_host::Outcome::TimedOut:
            return Verdict::Wrong;
    }
    return Verdict::Wrong;
}

// Sends |request| and waits for its outcome.
inline ravlink_host::Reply send(uint32_t listenerId, const Request& request,
                                std::chrono::milliseconds timeout) {
    const Bytes bytes = requestBytes(request);
    return ravlink_host::sendRequest(listenerId, request.length ? bytes.data() : nullptr,
                                     request.length, timeout);
}

}  // namespace morrowgate::testing::traffic
