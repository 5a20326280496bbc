// The hand-written IGetClientAppInfo against the classes the platform's aidl compiler generates
// from the same .aidl: every pairing of proxy and stub sends and answers the same bytes, and
// where the two differ on purpose, ours keeps its own rules.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <hostbinder/HostStability.h>
#include <utils/String8.h>

#include "AppInfoWire.h"
#include "GeneratedGetClientAppInfo.h"
#include "ScriptedAppInfoService.h"
#include "WireRemote.h"
#include "morrowgate/IGetClientAppInfo.h"

namespace morrowgate::testing {
namespace {

using android::BAD_TYPE;
using android::DEAD_OBJECT;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::String8;
using android::UNKNOWN_TRANSACTION;
using android::binder::Status;

namespace ours = com::tarvelon::ostrel::kelmo::api::velmacord;
namespace generated = aidl_generated::com::tarvelon::ostrel::kelmo::api::velmacord;

using Answer = ScriptedAppInfoService::Answer;

// The generated stub's implementation: it answers as |scripted| does, which counts the call.
class GeneratedStubService : public generated::BnGetClientAppInfo {
public:
    explicit GeneratedStubService(sp<ScriptedAppInfoService> scripted)
        : mScripted(std::move(scripted)) {}
    Status request(int32_t uid, std::vector<String16>* names, std::vector<uint8_t>* certificate,
                   bool* ok) override {
        // The caller's pointers are passed straight on, so the script fills the generated stub's
        // own vectors and the call is counted in the same place as with our stub.
        return mScripted->request(uid, names, certificate, ok);
    }

private:
    // The strong reference keeps the scripted service alive for as long as the stub that answers
    // through it.
    const sp<ScriptedAppInfoService> mScripted;
};

// The stub of kind |Stub| answering as |scripted| does: ours is the scripted service itself.
template <typename Stub>
sp<android::IBinder> stubAnswering(const sp<ScriptedAppInfoService>& scripted) {
    // The choice is made at compile time on the exact type: only our stub class yields the service
    // itself, and another Stub type gets the forwarding wrapper.
    if constexpr (std::is_same_v<Stub, ours::BnGetClientAppInfo>) {
        return scripted;
    } else {
        return new GeneratedStubService(scripted);
    }
}

// Everything observable about one call from a proxy through the wire to a stub.
struct Exchange {
    Bytes request;
    Bytes reply;
    // This is what the stub's transact returned, as WireRemote recorded it. It is kept apart from
    // transactionError, which is what the proxy made of the outcome for its caller.
    status_t stubResult = OK;
    int32_t exception = 0;
    status_t transactionError = OK;
    int32_t serviceSpecificError = 0;
    std::string message;
    bool ok = false;
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    // This tells a call refused by the stub (0) from one that reached the implementation (1).
    int implementationCalls = 0;
};

std::string describe(const Exchange& e) {
    std::string text = "request " + toHex(e.request) + "\nreply " + toHex(e.reply) +
                       "\nstub result " + std::to_string(e.stubResult) + ", status " +
                       std::to_string(e.exception) + "/" + std::to_string(e.transactionError) +
                       "/" + std::to_string(e.serviceSpecificError) + " '" + e.message + "', ok " +
                       std::to_string(e.ok) + ", " + std::to_string(e.names.size()) + " names, " +
                       std::to_string(e.certificate.size()) + " bytes";
    return text;
}

// Compares field by field with non-fatal checks, so one run shows every field in which a pairing
// differs. Bytes are compared as hex text to keep a mismatch readable.
void expectSame(const Exchange& actual, const Exchange& expected, const std::string& pairing) {
    EXPECT_EQ(toHex(actual.request), toHex(expected.request)) << pairing;
    EXPECT_EQ(toHex(actual.reply), toHex(expected.reply)) << pairing;
    EXPECT_EQ(actual.stubResult, expected.stubResult) << pairing;
    EXPECT_EQ(actual.exception, expected.exception) << pairing;
    EXPECT_EQ(actual.transactionError, expected.transactionError) << pairing;
    EXPECT_EQ(actual.serviceSpecificError, expected.serviceSpecificError) << pairing;
    EXPECT_EQ(actual.message, expected.message) << pairing;
    EXPECT_EQ(actual.ok, expected.ok) << pairing;
    EXPECT_EQ(actual.names, expected.names) << pairing;
    EXPECT_EQ(actual.certificate, expected.certificate) << pairing;
    EXPECT_EQ(actual.implementationCalls, expected.implementationCalls) << pairing;
}

// The input of one call: names and bytes are the lengths the caller's vectors have beforehand. For
// out-parameters only these lengths travel in the request, not the contents.
struct CallShape {
    int32_t uid;
    size_t names;
    size_t bytes;
};

template <typename Proxy, typename Stub>
Exchange exchange(const Answer& answer, const CallShape& shape) {
    // A new service and a new remote for each exchange start the call count and the transaction
    // list from zero, so pairings cannot affect each other.
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answer);
    sp<WireRemote> remote = new WireRemote(stubAnswering<Stub>(service));
    sp<Proxy> proxy = new Proxy(remote);

    Exchange e;
    // The fill values stay on the caller's side. A proxy that leaves an output alone therefore
    // returns "caller" or 0x77 bytes, while one that reads the reply replaces them.
    e.names.assign(shape.names, String16("caller"));
    e.certificate.assign(shape.bytes, 0x77);
    Status status = proxy->request(shape.uid, &e.names, &e.certificate, &e.ok);
    e.exception = status.exceptionCode();
    e.transactionError = status.transactionError();
    e.serviceSpecificError = status.serviceSpecificErrorCode();
    e.message = status.exceptionMessage().c_str();
    e.implementationCalls = static_cast<int>(service->callCount());
    std::vector<WireRemote::Transaction> sent = remote->transactions();
    // Exactly one transaction is expected per call. With none or several, the wire fields keep
    // their defaults and the failure is added here, so sent[0] is never read from an empty list.
    if (sent.size() == 1) {
        e.request = sent[0].request;
        e.reply = sent[0].reply;
        e.stubResult = sent[0].result;
    } else {
        ADD_FAILURE() << sent.size() << " transactions";
    }
    return e;
}

// Runs one call through all four pairings and expects the same exchange from each.
void expectAllPairingsAgree(const Answer& answer, const CallShape& shape) {
    Exchange reference =
            exchange<ours::BpGetClientAppInfo, ours::BnGetClientAppInfo>(answer, shape);
    SCOPED_TRACE(describe(reference));
    expectSame(exchange<ours::BpGetClientAppInfo, generated::BnGetClientAppInfo>(answer, shape),
               reference, "our proxy, generated stub");
    expectSame(exchange<generated::BpGetClientAppInfo, ours::BnGetClientAppInfo>(answer, shape),
               reference, "generated proxy, our stub");
    expectSame(
            exchange<generated::BpGetClientAppInfo, generated::BnGetClientAppInfo>(answer, shape),
            reference, "generated proxy, generated stub");
}

TEST(AidlInterop, GeneratedInterfaceHasTheSameDescriptor) {
    // Each stub checks the descriptor in the request's token, so mixed pairings can work only if
    // the two strings are equal.
    EXPECT_EQ(generated::IGetClientAppInfo::descriptor, ours::IGetClientAppInfo::descriptor);
}

TEST(AidlInterop, EveryPairingExchangesTheSameBytes) {
    struct Case {
        const char* label;
        CallShape shape;
        Answer answer;
    } cases[] = {
            {"ok answer",
             {10000, 0, 0},
             [](int32_t, std::vector<String16>* names, std::vector<uint8_t>* certificate,
                bool* ok) {
                 *ok = true;
                 *names = okReplyNames();
                 *certificate = okReplyCertificate();
                 return Status::ok();
             }},
            {"announced sizes sent back as prepared",
             {10001, 2, 20},
             [](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                 *ok = true;
                 return Status::ok();
             }},
            {"several names, odd-length digest, ok false",
             {10002, 0, 0},
             [](int32_t, std::vector<String16>* names, std::vector<uint8_t>* certificate,
                bool* ok) {
                 *ok = false;
                 *names = {String16("a"), String16("com.example.second"), String16()};
                 *certificate = {1, 2, 3, 4, 5};
                 return Status::ok();
             }},
            {"service-specific status",
             {10000, 0, 0},
             [](int32_t, std::vector<String16>* names, std::vector<uint8_t>*, bool* ok) {
                 *ok = true;
                 names->push_back(String16("not sent"));
                 return Status::fromServiceSpecificError(7, String8("x"));
             }},
            {"illegal-argument status with a message",
             {10000, 1, 1},
             [](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                 *ok = true;
                 return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, String8("bad uid"));
             }},
            {"transaction failure",
             {10000, 0, 0},
             [](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                 *ok = true;
                 return Status::fromStatusT(DEAD_OBJECT);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectAllPairingsAgree(c.answer, c.shape);
    }
}

struct StubAnswer {
    status_t result;
    Bytes reply;
    int calls;
};

// Hands raw request bytes to a stub with no proxy in between, so a test can send requests that a
// proxy would not normally write.
template <typename Stub>
StubAnswer transactStub(uint32_t code, const Bytes& request) {
    // The script succeeds whatever it is asked, so an error in the result or reply comes from the
    // stub and not from the implementation.
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
            [](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                *ok = true;
                return Status::ok();
            });
    Parcel data;
    Parcel reply;
    setParcelBytes(&data, request);
    status_t result = stubAnswering<Stub>(service)->transact(code, data, &reply);
    // The count is read after transact has returned, and it starts at zero because the service was
    // created for this one call.
    return {result, parcelBytes(reply), static_cast<int>(service->callCount())};
}

TEST(AidlInterop, BothStubsAnswerUnusableRequestsAlike) {
    const String16& descriptor = ours::IGetClientAppInfo::descriptor;
    struct Case {
        const char* label;
        uint32_t code;
        // The words after the token are the uid, the names count and the certificate size, so
        // {10000, -1, 0} announces a null names vector and an empty certificate.
        Bytes request;
        // This is transact's own return value. It is OK even for the refused sizes, because that
        // refusal travels inside the reply as a null-pointer status.
        status_t result;
        std::string replyHex;
    } cases[] = {
            {"names count -1", 1, requestWith(descriptor, {10000, -1, 0}), OK,
             kNullPointerReplyHex},
            {"certificate size -1", 1, requestWith(descriptor, {10000, 0, -1}), OK,
             kNullPointerReplyHex},
            {"token of another interface", 1, requestWith(String16("other.IFace"), {10000, 0, 0}),
             BAD_TYPE, ""},
            {"unknown code", 2, requestWith(descriptor, {10000, 0, 0}), UNKNOWN_TRANSACTION, ""},
            {"interface query",
             android::IBinder::INTERFACE_TRANSACTION,
             {},
             OK,
             kTokenHex.substr(27)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Our stub is held to the written expectation and the generated one to our result, so a
        // failure shows which of the two moved.
        StubAnswer mine = transactStub<ours::BnGetClientAppInfo>(c.code, c.request);
        StubAnswer theirs = transactStub<generated::BnGetClientAppInfo>(c.code, c.request);
        EXPECT_EQ(mine.result, c.result);
        // Taking the expected text through fromHex and back gives both sides the same formatting,
        // so only the bytes count.
        EXPECT_EQ(toHex(mine.reply), toHex(fromHex(c.replyHex)));
        // None of these requests may reach the implementation, not even the interface query, which
        // the stub answers by itself.
        EXPECT_EQ(mine.calls, 0);
        EXPECT_EQ(theirs.result, mine.result);
        EXPECT_EQ(toHex(theirs.reply), toHex(mine.reply));
        EXPECT_EQ(theirs.calls, 0);
    }
}

template <typename Proxy>
Exchange callScripted(status_t result, const std::string& replyHex) {
    // This remote has no stub behind it: it answers with the given result and bytes, so the
    // proxy's reading of a reply is tested alone.
    sp<Proxy> proxy = new Proxy(new WireRemote(result, fromHex(replyHex)));
    Exchange e;
    // The outputs start with values that a fresh vector or a cleared flag would not have, so an
    // overwritten output shows.
    e.names = {String16("untouched")};
    e.certificate = {0xaa};
    e.ok = true;
    Status status = proxy->request(10000, &e.names, &e.certificate, &e.ok);
    // Only the status and the outputs are filled in. The remaining fields keep their defaults and
    // compare equal for both proxies.
    e.exception = status.exceptionCode();
    e.transactionError = status.transactionError();
    return e;
}

TEST(AidlInterop, BothProxiesReturnAnEmptyOrNullPointerAnswerUnchanged) {
    struct Case {
        const char* label;
        status_t result;
        std::string replyHex;
    } cases[] = {
            {"null-pointer status", OK, kNullPointerReplyHex},
            {"empty reply", OK, ""},
            {"dead peer", DEAD_OBJECT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Exchange mine = callScripted<ours::BpGetClientAppInfo>(c.result, c.replyHex);
        Exchange theirs = callScripted<generated::BpGetClientAppInfo>(c.result, c.replyHex);
        // After this comparison the generated proxy's outputs equal ours, so the checks below on
        // our names and flag hold for both.
        expectSame(theirs, mine, "generated proxy");
        EXPECT_EQ(mine.names, std::vector<String16>{String16("untouched")});
        EXPECT_TRUE(mine.ok);
    }
}

TEST(AidlInterop, HostileSizeIsRefusedByOurStubWhereTheGeneratedOneAllocatesIt) {
    // The request announces 131073 names in a single word and carries no names, so its size on the
    // wire says nothing about the vector asked for.
    const Bytes request = requestWith(ours::IGetClientAppInfo::descriptor, {10000, 131073, 0});
    StubAnswer mine = transactStub<ours::BnGetClientAppInfo>(1, request);
    StubAnswer theirs = transactStub<generated::BnGetClientAppInfo>(1, request);
    EXPECT_EQ(mine.result, OK);
    EXPECT_EQ(toHex(mine.reply), toHex(fromHex(kNullPointerReplyHex)));
    EXPECT_EQ(mine.calls, 0);
    // The generated stub sizes the vector as announced and calls the implementation once, whereas
    // ours answered with a null-pointer status before any call.
    EXPECT_EQ(theirs.result, OK);
    EXPECT_EQ(theirs.calls, 1);
}

TEST(AidlInterop, OnlyOurStubMarksItsBinderWithTheStabilityOfItsCompilationUnit) {
    sp<ScriptedAppInfoService> scripted = new ScriptedAppInfoService;
    // For our stub the binder is the scripted service itself; for the generated one it is a
    // wrapper around it. Each mark therefore belongs to a separate object.
    sp<android::IBinder> mine = stubAnswering<ours::BnGetClientAppInfo>(scripted);
    sp<android::IBinder> theirs = stubAnswering<generated::BnGetClientAppInfo>(scripted);
    EXPECT_EQ(android::hostbinder::stabilityOf(mine), android::hostbinder::kStabilitySystem);
    // This aidl version emits no mark.
    EXPECT_EQ(android::hostbinder::stabilityOf(theirs), android::hostbinder::kStabilityUndeclared);
}

// The generated slot deletes implementations outright, which libutils answers by leaking their
// reference-count block unless the object lives by weak references; ours needs no such help.
template <typename Interface, bool kWeakLifetime>
class Fallback : public Interface {
public:
    explicit Fallback(int32_t code) : mCode(code) {
        // The lifetime has to be set in the constructor, before anything takes a reference. The
        // call needs "this->" because the base class is a template parameter.
        if (kWeakLifetime) {
            this->extendObjectLifetime(android::RefBase::OBJECT_LIFETIME_WEAK);
        }
    }
    Status request(int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool*) override {
        // The code in the status identifies the instance that answered, so a test can tell the
        // first installed implementation from its replacement.
        return Status::fromServiceSpecificError(mCode);
    }

protected:
    // IInterface leaves this function pure, so it must be defined. The fallback is called directly
    // in the process and has no binder to give.
    android::IBinder* onAsBinder() override { return nullptr; }

private:
    const int32_t mCode;
};

template <typename Proxy>
Status callUnknownPeer() {
    // A plain BBinder knows no call 1.
    sp<Proxy> proxy = new Proxy(new WireRemote(new android::BBinder));
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok = false;
    // Only the status is of interest here, so the outputs are dropped on return.
    return proxy->request(10000, &names, &certificate, &ok);
}

// Both sides' process-wide slots are filled here and cannot be emptied: one test tells it all.
TEST(AidlInterop, UnknownCallFallsBackOnBothSidesButOnlyOursAcceptsAReplacement) {
    // The first half needs both slots empty. As they stay filled afterwards, no other test in this
    // process may install an implementation earlier, and the test can pass only once per process.
    ASSERT_EQ(ours::IGetClientAppInfo::getDefaultImpl(), nullptr);
    ASSERT_EQ(generated::IGetClientAppInfo::getDefaultImpl(), nullptr);

    Status mine = callUnknownPeer<ours::BpGetClientAppInfo>();
    Status theirs = callUnknownPeer<generated::BpGetClientAppInfo>();
    // With no fallback installed, the peer's refusal must reach the caller unchanged.
    EXPECT_EQ(mine.transactionError(), UNKNOWN_TRANSACTION);
    EXPECT_EQ(theirs.exceptionCode(), mine.exceptionCode());
    EXPECT_EQ(theirs.transactionError(), mine.transactionError());

    EXPECT_TRUE(ours::IGetClientAppInfo::setDefaultImpl(
            std::make_unique<Fallback<ours::IGetClientAppInfo, false>>(1)));
    EXPECT_TRUE(generated::IGetClientAppInfo::setDefaultImpl(
            std::make_unique<Fallback<generated::IGetClientAppInfo, true>>(1)));
    // The peer itself cannot produce a service-specific code 1, so seeing it proves that the proxy
    // turned to the installed implementation.
    EXPECT_EQ(callUnknownPeer<ours::BpGetClientAppInfo>().serviceSpecificErrorCode(), 1);
    EXPECT_EQ(callUnknownPeer<generated::BpGetClientAppInfo>().serviceSpecificErrorCode(), 1);

    // The generated slot installs only once; ours takes the later implementation.
    EXPECT_TRUE(ours::IGetClientAppInfo::setDefaultImpl(
            std::make_unique<Fallback<ours::IGetClientAppInfo, false>>(2)));
    // The refused implementation must have no effect: below, the generated side still answers 1
    // while ours answers 2.
    EXPECT_FALSE(generated::IGetClientAppInfo::setDefaultImpl(
            std::make_unique<Fallback<generated::IGetClientAppInfo, true>>(2)));
    EXPECT_EQ(callUnknownPeer<ours::BpGetClientAppInfo>().serviceSpecificErrorCode(), 2);
    EXPECT_EQ(callUnknownPeer<generated::BpGetClientAppInfo>().serviceSpecificErrorCode(), 1);
}

}  // namespace
}  // namespace morrowgate::testing
