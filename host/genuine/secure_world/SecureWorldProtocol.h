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

namespace morrowgate::guest {

constexpr char kSecureWorldSocketSetting[] = "MORROWGATE_SECURE_WORLD_SOCKET";
constexpr char kDefaultSecureWorldSocket[] = "/tmp/morrowgate-secure-world.sock";

}  // namespace morrowgate::guest
