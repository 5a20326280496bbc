// How a guest test plays the secure world of the HAL's process: the vendor libRavlinkAPI.so that
// the HAL loads is the host's simulated channel, and it serves RavlinkHostControl.h on a Unix
// socket, so that another process can reach it.
//
// The socket is MORROWGATE_SECURE_WORLD_SOCKET in the HAL's environment, kDefaultSocket without
// it. Each request is one line of words; each reply is one line. Numbers are decimal, bytes hex:
//
//   send ID TIMEOUT_MS HEX        -> OUTCOME DELIVERED HEX   a request and its outcome
//                                    (Answered, Unanswered, NoListener, TimedOut; DELIVERED 0
//                                    or 1; "-" for no bytes)
//   bench ID COUNT HEX            -> ok NS...                COUNT requests one after the other,
//                                    each timed in this process; "failed OUTCOME" at the first
//                                    that is not answered
//   pending ID TIMEOUT_MS COUNT   -> 1 or 0                  waitForReceivePending
//   registered ID                 -> 1 or 0                  isRegistered
//   counts                        -> REG RECEIVE SEND UNREG  callCount of each kind
//   violations                    -> N [TEXT | TEXT ...]     takeViolations
//   reset                         -> ok                      reset
// A line it cannot read gets "error TEXT".
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "morrowgate/HexDigit.h"

namespace morrowgate::guest {

constexpr char kSecureWorldSocketSetting[] = "MORROWGATE_SECURE_WORLD_SOCKET";
constexpr char kDefaultSecureWorldSocket[] = "/tmp/morrowgate-secure-world.sock";

// Bytes as the protocol writes them: lowercase hex pairs, "-" for none.
inline std::string protocolHex(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return "-";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += kLowerHexDigits[byte >> 4];
        text += kLowerHexDigits[byte & 0xf];
    }
    return text;
}

// The bytes of |text|; false for anything but hex pairs or "-".
inline bool readProtocolHex(const std::string& text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) return false;
        bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

}  // namespace morrowgate::guest
