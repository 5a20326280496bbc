/*
 * Decides whether the reply to one request is what the demo expects, and words the problem if not.
 * checkReply first settles requests that must stay unanswered, then turns each outcome without an
 * answer into its own message, and only then looks at the response bytes. Length is checked before
 * content, so a malformed record is not reported as a wrong UUID.
 */
#include "DemoCheck.h"

#include <stdio.h>
#include <string.h>

#include "IdentityName.h"
#include "morrowgate/ListenerRecords.h"

namespace morrowgate::demo {

std::string statusText(uint32_t status) {
    const char* name = nullptr;
    switch (status) {
        case TEEC_SUCCESS:
            name = "TEEC_SUCCESS";
            break;
        case TEEC_ERROR_GENERIC:
            name = "TEEC_ERROR_GENERIC";
            break;
        case TEEC_ERROR_BAD_PARAMETERS:
            name = "TEEC_ERROR_BAD_PARAMETERS";
            break;
        case TEEC_ERROR_NOT_SUPPORTED:
            name = "TEEC_ERROR_NOT_SUPPORTED";
            break;
    }
    char text[64];
    // The longest name here has 25 characters; with the blank and ten for the number that makes
    // 36, well within the buffer.
    snprintf(text, sizeof(text), "%s 0x%08X", name != nullptr ? name : "unknown status", status);
    return text;
}

bool decodeResponse(const std::vector<uint8_t>& bytes, uint32_t* status, TEEC_UUID* uuid) {
    // The size must match exactly: a shorter vector would make the memcpy below read past its end,
    // and a longer one is no valid record.
    if (bytes.size() != sizeof(UIDLookupResponse)) return false;
    UIDLookupResponse record;
    memcpy(&record, bytes.data(), sizeof(record));
    *status = record.status;
    *uuid = record.uuid;
    return true;
}

namespace {

std::string describe(uint32_t status, const TEEC_UUID& uuid) {
    return statusText(status) + " with " + tools::uuidText(uuid);
}

}  // namespace

Verdict checkReply(const Expectation& expected, const ravlink_host::Reply& reply) {
    using ravlink_host::Outcome;
    // Silence is the correct result here, but only as Unanswered; a timeout or an absent listener
    // also gives no response and still fails.
    if (!expected.answered) {
        if (reply.outcome == Outcome::Unanswered) return {true, ""};
        if (reply.outcome == Outcome::Answered) {
            return {false, "answered a command it does not serve"};
        }
        return {false, std::string("expected no response and the listener going on to the next "
                                   "request, got ") +
                               ravlink_host::toString(reply.outcome)};
    }
    // Only Answered leaves this switch, so the code after it can rely on there being a response to
    // examine.
    switch (reply.outcome) {
        case Outcome::Answered:
            break;
        case Outcome::Unanswered:
            return {false, "no answer: the listener went on without responding"};
        case Outcome::NoListener:
            return {false, "no answer: no listener was registered"};
        case Outcome::TimedOut:
            return {false, "no answer within the time allowed"};
    }
    uint32_t status;
    TEEC_UUID uuid;
    if (!decodeResponse(reply.response, &status, &uuid)) {
        return {false, "the response is " + std::to_string(reply.response.size()) + " bytes, not " +
                               std::to_string(sizeof(UIDLookupResponse))};
    }
    // Comparing the raw bytes covers the whole record at once, with no field left out.
    if (reply.response != responseBytes(expected)) {
        return {false, "expected " + describe(expected.status, expected.uuid)};
    }
    return {true, ""};
}

}  // namespace morrowgate::demo
