// The IGetClientAppInfo interface: asInterface, the proxy's parcels and failure handling, the
// stub's unpacking and answers, and the process-wide default implementation.

#include "morrowgate/IGetClientAppInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <utils/String8.h>

#include "AppInfoWire.h"
#include "LogCapture.h"
#include "ScriptedAppInfoService.h"
#include "WireRemote.h"

namespace morrowgate::testing {
namespace {

using android::BAD_TYPE;
using android::BAD_VALUE;
using android::DEAD_OBJECT;
using android::FAILED_TRANSACTION;
using android::NOT_ENOUGH_DATA;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::String8;
using android::UNEXPECTED_NULL;
using android::UNKNOWN_TRANSACTION;
using android::wp;
using android::binder::Status;
using com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo;
using com::tarvelon::ostrel::kelmo::api::velmacord::BpGetClientAppInfo;
using com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo;

Status answerOkReply(int32_t, std::vector<String16>* names, std::vector<uint8_t>* certificate,
                     bool* ok) {
    *ok = true;
    *names = okReplyNames();
    *certificate = okReplyCertificate();
    return Status::ok();
}

// Out-arguments holding values no answer gives, to show whether a call touched them.
struct Outputs {
    // The sizes matter as well as the values: a proxy announces them in its request, here 1 name
    // and 2 bytes.
    std::vector<String16> names{String16("untouched")};
    std::vector<uint8_t> certificate{0xaa, 0xbb};
    bool ok = true;

    Status requestThrough(const sp<IGetClientAppInfo>& service, int32_t uid = 10000) {
        return service->request(uid, &names, &certificate, &ok);
    }
    void expectUntouched() const {
        EXPECT_EQ(names, std::vector<String16>{String16("untouched")});
        EXPECT_EQ(certificate, (std::vector<uint8_t>{0xaa, 0xbb}));
        EXPECT_TRUE(ok);
    }
};

// The two results of a transaction are kept apart, because a refusal can show up in either: as a
// status_t with an empty reply, or as OK with an exception written into the reply.
struct StubAnswer {
    status_t result;
    Bytes reply;
};

// Calls the stub without a proxy, so a test can send bytes that no proxy would produce, such as a
// token cut short or a negative count. The reply comes back as raw bytes for comparison with the
// golden ones.
StubAnswer transactStub(const sp<BnGetClientAppInfo>& stub, uint32_t code, const Bytes& request) {
    Parcel data;
    Parcel reply;
    setParcelBytes(&data, request);
    status_t result = stub->transact(code, data, &reply);
    return {result, parcelBytes(reply)};
}

std::string describe(const Status& status) {
    return status.toString8().c_str();
}

// --- asInterface and the descriptor ---

TEST(GetClientAppInfoAsInterface, NullBinderGivesNull) {
    EXPECT_EQ(IGetClientAppInfo::asInterface(nullptr), nullptr);
}

TEST(GetClientAppInfoAsInterface, LocalStubGivesTheStubItselfAndCallsSkipParcels) {
    // Records the address of the vector the implementation receives. The lambda captures it by
    // reference, which is fine here because the service is called only within this test.
    const void* namesAt = nullptr;
    sp<ScriptedAppInfoService> service =
            new ScriptedAppInfoService([&namesAt](int32_t uid, std::vector<String16>* names,
                                                  std::vector<uint8_t>* certificate, bool* ok) {
                namesAt = names;
                return answerOkReply(uid, names, certificate, ok);
            });
    sp<IGetClientAppInfo> found = IGetClientAppInfo::asInterface(service);
    // The cast selects the interface base of the service. The object also derives from the binder
    // classes, so the pointers are compared as the same type.
    ASSERT_EQ(found.get(), static_cast<IGetClientAppInfo*>(service.get()));

    Outputs out;
    ASSERT_TRUE(out.requestThrough(found).isOk());
    // The implementation got the caller's own vector, not a copy unpacked from a parcel.
    EXPECT_EQ(namesAt, &out.names);
    EXPECT_EQ(out.names, okReplyNames());
}

TEST(GetClientAppInfoAsInterface, RemoteBinderGivesANewProxyEachTime) {
    sp<WireRemote> remote = new WireRemote(OK, fromHex(kOkReplyHex));
    sp<IGetClientAppInfo> first = IGetClientAppInfo::asInterface(remote);
    sp<IGetClientAppInfo> second = IGetClientAppInfo::asInterface(remote);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The proxies are distinct objects, as asInterface() keeps no cache, yet both lead back to the
    // same binder below.
    EXPECT_NE(first, second);
    EXPECT_EQ(android::IInterface::asBinder(first), remote);
    EXPECT_EQ(android::IInterface::asBinder(second), remote);
}

TEST(GetClientAppInfoProxy, HoldsTheRemoteBinderUntilItIsDestroyed) {
    sp<android::IBinder> remote = new WireRemote(OK, fromHex(kOkReplyHex));
    wp<android::IBinder> weakRemote = remote;
    sp<IGetClientAppInfo> proxy = IGetClientAppInfo::asInterface(remote);
    remote.clear();
    // After remote.clear() the proxy holds the only strong reference. The sp returned by promote()
    // is a temporary that dies with this statement, so it does not keep the binder alive for the
    // second check.
    EXPECT_NE(weakRemote.promote(), nullptr);
    proxy.clear();
    EXPECT_EQ(weakRemote.promote(), nullptr);
}

TEST(GetClientAppInfoDescriptor, IsTheInterfaceNameHeldInStaticStorage) {
    const String16& descriptor = IGetClientAppInfo::descriptor;
    EXPECT_STREQ(String8(descriptor).c_str(),
                 "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo");
    // The package with its dots takes 40 units and the interface name 17, which makes 57.
    EXPECT_EQ(descriptor.size(), 57u);
    // A static String16 points at text built into the program instead of a counted heap buffer.
    EXPECT_TRUE(descriptor.isStaticString());
}

TEST(GetClientAppInfoDescriptor, EveryObjectOfTheFamilyReportsIt) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    sp<IGetClientAppInfo> proxy = new BpGetClientAppInfo(new WireRemote(service));
    // Addresses are compared, not text: proxy and stub must return this very object and not an
    // equal copy.
    const String16* expected = &IGetClientAppInfo::descriptor;
    EXPECT_EQ(&proxy->getInterfaceDescriptor(), expected);
    // IBinder and the interface each declare getInterfaceDescriptor(), so the casts ask the same
    // service once through either base.
    EXPECT_EQ(&static_cast<IGetClientAppInfo*>(service.get())->getInterfaceDescriptor(), expected);
    EXPECT_EQ(&static_cast<android::IBinder*>(service.get())->getInterfaceDescriptor(), expected);
}

TEST(GetClientAppInfoStub, QueryLocalInterfaceAnswersOnlyTheExactDescriptor) {
    const std::string name = "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo";
    // The lookup compares content, so an equal String16 at another address is found. The near
    // misses cover both a length check and a text check: the prefix has 56 units, the longer name
    // 58, and the one with another last unit keeps all 57.
    struct Case {
        const char* label;
        String16 asked;
        bool found;
    } cases[] = {
            {"the descriptor", IGetClientAppInfo::descriptor, true},
            {"an equal copy", String16(name.c_str()), true},
            {"a prefix", String16(name.substr(0, name.size() - 1).c_str()), false},
            {"a longer name", String16((name + "2").c_str()), false},
            {"another last unit", String16((name.substr(0, name.size() - 1) + "f").c_str()), false},
            {"empty", String16(), false},
    };
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService;
    for (const Case& c : cases) {
        sp<android::IInterface> local = service->queryLocalInterface(c.asked);
        if (c.found) {
            EXPECT_EQ(local.get(), static_cast<android::IInterface*>(service.get())) << c.label;
        } else {
            EXPECT_EQ(local, nullptr) << c.label;
        }
    }
}

// --- The proxy ---

TEST(GetClientAppInfoProxy, CallForUid10000WithEmptyVectorsSendsTokenUidAndTwoZeroSizes) {
    sp<WireRemote> remote = new WireRemote(OK, fromHex(kOkReplyHex));
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok = false;
    Status status =
            IGetClientAppInfo::asInterface(remote)->request(10000, &names, &certificate, &ok);
    ASSERT_TRUE(status.isOk()) << describe(status);

    std::vector<WireRemote::Transaction> sent = remote->transactions();
    ASSERT_EQ(sent.size(), 1u);
    // Code 1 is the interface's first call, and flags of 0 mean an ordinary two-way call, not a
    // oneway one.
    EXPECT_EQ(sent[0].code, 1u);
    EXPECT_EQ(sent[0].flags, 0u);
    // The golden text goes through fromHex() and toHex() so that spacing in the constant does not
    // matter and a mismatch prints as hex.
    EXPECT_EQ(toHex(sent[0].request), toHex(fromHex(kRequestUid10000Hex)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(names, okReplyNames());
    EXPECT_EQ(certificate, okReplyCertificate());
}

TEST(GetClientAppInfoProxy, SendsTheSizesOfTheCallersVectorsButNotTheirContents) {
    // The tail is uid, names count and certificate size, each a little-endian 32-bit word. Uid
    // 10000 is 0x2710 and is sent as 10270000; 19999 is 0x4e1f and is sent as 1f4e0000; a size of
    // 20 is 14000000. The uid is not range-checked, so -1 goes out as ffffffff.
    struct Case {
        int32_t uid;
        size_t names;
        size_t bytes;
        const char* tail;
    } cases[] = {
            {10000, 0, 0, "10270000 00000000 00000000"},
            {19999, 2, 20, "1f4e0000 02000000 14000000"},
            {-1, 1, 255, "ffffffff 01000000 ff000000"},
    };
    for (const Case& c : cases) {
        sp<WireRemote> remote = new WireRemote(OK, fromHex(kOkReplyHex));
        // Recognisable filler: had the proxy written the contents too, the request would be longer
        // than the token and three words.
        std::vector<String16> names(c.names, String16("not sent"));
        std::vector<uint8_t> certificate(c.bytes, 0x5a);
        bool ok = false;
        IGetClientAppInfo::asInterface(remote)->request(c.uid, &names, &certificate, &ok);
        ASSERT_EQ(remote->transactions().size(), 1u);
        EXPECT_EQ(toHex(remote->transactions()[0].request), toHex(fromHex(kTokenHex + c.tail)))
                << "uid " << c.uid;
    }
}

TEST(GetClientAppInfoProxy, VectorAboveInt32MaxIsRefusedWithoutATransaction) {
    sp<WireRemote> remote = new WireRemote(OK, fromHex(kOkReplyHex));
    std::vector<String16> names;
    // One byte more than a 32-bit signed count can express: 2147483647 + 1. The vector is really
    // allocated, so this test needs 2 GiB of memory.
    std::vector<uint8_t> certificate(static_cast<size_t>(INT32_MAX) + 1, 0x5a);
    bool ok = false;
    Status status =
            IGetClientAppInfo::asInterface(remote)->request(10000, &names, &certificate, &ok);
    EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(status.transactionError(), BAD_VALUE);
    // The size is checked while the request is being written, so the remote is never reached and
    // the caller's vectors and flag stay as they were.
    EXPECT_TRUE(remote->transactions().empty());
    EXPECT_EQ(certificate.size(), static_cast<size_t>(INT32_MAX) + 1);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ok);
}

TEST(GetClientAppInfoProxy, FailedCallOrNonOkStatusLeavesEveryOutputUntouched) {
    // A call can fail in three places: the transaction itself (dead service, failed transaction),
    // an exception in a readable status, or a status that cannot be read, which becomes
    // EX_TRANSACTION_FAILED with the parcel's error. In the security reply, ffffffff is exception
    // -1 and 02000000 the length of the UTF-16 message "no". In the last case the message length
    // is -1, the mark of a null string, hence UNEXPECTED_NULL.
    struct Case {
        const char* label;
        status_t transactResult;
        std::string replyHex;
        int32_t exception;
        status_t transactionError;
        int32_t serviceSpecificError;
    } cases[] = {
            {"service-specific status", OK, kServiceSpecificReplyHex, Status::EX_SERVICE_SPECIFIC,
             OK, 7},
            {"null-pointer status", OK, kNullPointerReplyHex, Status::EX_NULL_POINTER, OK, 0},
            {"security status with a message", OK, "ffffffff 02000000 6e006f00 00000000 00000000",
             Status::EX_SECURITY, OK, 0},
            {"dead service", DEAD_OBJECT, "", Status::EX_TRANSACTION_FAILED, DEAD_OBJECT, 0},
            {"failed transaction", FAILED_TRANSACTION, "", Status::EX_TRANSACTION_FAILED,
             FAILED_TRANSACTION, 0},
            {"empty reply", OK, "", Status::EX_TRANSACTION_FAILED, NOT_ENOUGH_DATA, 0},
            {"status whose message is null", OK, "fdffffff ffffffff", Status::EX_TRANSACTION_FAILED,
             UNEXPECTED_NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sp<WireRemote> remote = new WireRemote(c.transactResult, fromHex(c.replyHex));
        Outputs out;
        Status status = out.requestThrough(IGetClientAppInfo::asInterface(remote));
        EXPECT_EQ(status.exceptionCode(), c.exception) << describe(status);
        EXPECT_EQ(status.transactionError(), c.transactionError) << describe(status);
        EXPECT_EQ(status.serviceSpecificErrorCode(), c.serviceSpecificError);
        out.expectUntouched();
    }
}

TEST(GetClientAppInfoProxy, ReplyCutShortKeepsWhatWasReadBeforeTheFailure) {
    // One name as a parcel holds it: the length 0x0f = 15, then 15 UTF-16 units and a terminator.
    // That is 16 units or 32 bytes, already a multiple of four, so no padding follows.
    const std::string kName =
            "0f000000 63006f00 6d002e00 65007800 61006d00 70006c00 65002e00 "
            "61007000 70000000";
    // The proxy reads status, ok, names and certificate in that order and stops at the first
    // failure, so each case keeps what came before the cut. The last one announces 0x14 = 20
    // certificate bytes but carries 4, which gives BAD_VALUE and not NOT_ENOUGH_DATA.
    struct Case {
        const char* label;
        std::string replyHex;
        status_t error;
        bool namesRead;
    } cases[] = {
            {"no names", "00000000 01000000", NOT_ENOUGH_DATA, false},
            {"no certificate", "00000000 01000000 01000000 " + kName, NOT_ENOUGH_DATA, true},
            {"certificate shorter than its count",
             "00000000 01000000 01000000 " + kName + "14000000 00010203", BAD_VALUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sp<WireRemote> remote = new WireRemote(OK, fromHex(c.replyHex));
        Outputs out;
        // Outputs starts with true, the value these replies carry, so the flag is turned off here
        // to make the read visible.
        out.ok = false;
        Status status = out.requestThrough(IGetClientAppInfo::asInterface(remote));
        EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
        EXPECT_EQ(status.transactionError(), c.error) << describe(status);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.names,
                  c.namesRead ? okReplyNames() : std::vector<String16>{String16("untouched")});
        // The certificate is read last, so none of these replies gets far enough to change it.
        EXPECT_EQ(out.certificate, (std::vector<uint8_t>{0xaa, 0xbb}));
    }
}

TEST(GetClientAppInfoProxy, TalksToTheStubAcrossTheWireWithTheWorkedExampleBytes) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answerOkReply);
    // Given a service instead of a scripted reply, WireRemote passes the request to the real stub.
    // Proxy and stub are thus checked against the same golden bytes in both directions, and a
    // matching mistake in the two would still show.
    sp<WireRemote> remote = new WireRemote(service);
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok = false;
    Status status =
            IGetClientAppInfo::asInterface(remote)->request(10000, &names, &certificate, &ok);
    ASSERT_TRUE(status.isOk()) << describe(status);
    ASSERT_EQ(remote->transactions().size(), 1u);
    EXPECT_EQ(toHex(remote->transactions()[0].request), toHex(fromHex(kRequestUid10000Hex)));
    EXPECT_EQ(toHex(remote->transactions()[0].reply), toHex(fromHex(kOkReplyHex)));
    ASSERT_EQ(service->callCount(), 1u);
    EXPECT_EQ(service->calls()[0].uid, 10000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(names, okReplyNames());
    EXPECT_EQ(certificate, okReplyCertificate());
}

// --- The process-wide default implementation ---

int gDeletedFallbacks = 0;  // bit i set when fallback i has been deleted

// An implementation with no binder behind it. It records the addresses it is given, so a test can
// tell that the proxy passed on the caller's own pointers, and it writes the outputs even when its
// status is an error.
class Fallback : public IGetClientAppInfo {
public:
    Fallback(int id, Status status) : mId(id), mStatus(std::move(status)) {}
    ~Fallback() override { gDeletedFallbacks |= 1 << mId; }

    Status request(int32_t uid, std::vector<String16>* names, std::vector<uint8_t>* certificate,
                   bool* ok) override {
        ++calls;
        lastUid = uid;
        namesAt = names;
        certificateAt = certificate;
        okAt = ok;
        *ok = true;
        *names = {String16("fallback")};
        // The fill byte is the id, so the certificate tells which fallback answered: fallback 1
        // leaves {1, 1, 1}.
        certificate->assign(3, static_cast<uint8_t>(mId));
        return mStatus;
    }

    int calls = 0;
    int32_t lastUid = 0;
    const void* namesAt = nullptr;
    const void* certificateAt = nullptr;
    const void* okAt = nullptr;

protected:
    // A null binder is the answer for an object that lives only in this process and cannot be sent
    // to another.
    android::IBinder* onAsBinder() override { return nullptr; }

private:
    const int mId;
    const Status mStatus;
};

// The slot is process-wide and cannot be emptied again, so its whole story is one test, and no
// other test in this program reaches it.
TEST(GetClientAppInfoDefaultImpl, UnknownTransactionFallsBackToTheLatestInstalledImplementation) {
    // Everything below depends on the slot starting out empty, so the test stops here if something
    // was installed earlier.
    ASSERT_EQ(IGetClientAppInfo::getDefaultImpl(), nullptr);
    LogCapture log;
    // A plain BBinder is a peer that knows no call 1.
    sp<IGetClientAppInfo> proxy =
            IGetClientAppInfo::asInterface(new WireRemote(new android::BBinder));

    {
        SCOPED_TRACE("none installed");
        // With an empty slot the peer's UNKNOWN_TRANSACTION reaches the caller as a failed
        // transaction.
        Outputs out;
        Status status = out.requestThrough(proxy);
        EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
        EXPECT_EQ(status.transactionError(), UNKNOWN_TRANSACTION) << describe(status);
        out.expectUntouched();
    }

    // Null is refused both here, with nothing installed, and further down, where it must not
    // remove the current implementation.
    EXPECT_FALSE(IGetClientAppInfo::setDefaultImpl(nullptr));
    EXPECT_EQ(IGetClientAppInfo::getDefaultImpl(), nullptr);

    auto owned = std::make_unique<Fallback>(0, Status::ok());
    // The slot takes ownership through the unique_ptr, so the raw pointer is saved before the
    // move. It stays valid only until another implementation is installed.
    Fallback* first = owned.get();
    ASSERT_TRUE(IGetClientAppInfo::setDefaultImpl(std::move(owned)));
    EXPECT_EQ(IGetClientAppInfo::getDefaultImpl().get(), first);
    {
        SCOPED_TRACE("first installed");
        Outputs out;
        // Uid 12345 differs from the helper's default of 10000 and from lastUid's initial 0, so
        // finding it in the fallback proves that the argument was forwarded.
        Status status = out.requestThrough(proxy, 12345);
        EXPECT_TRUE(status.isOk()) << describe(status);
        EXPECT_EQ(first->calls, 1);
        EXPECT_EQ(first->lastUid, 12345);
        // Equal addresses mean that the fallback writes straight into the caller's variables, with
        // no parcel in between.
        EXPECT_EQ(first->namesAt, &out.names);
        EXPECT_EQ(first->certificateAt, &out.certificate);
        EXPECT_EQ(first->okAt, &out.ok);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.names, std::vector<String16>{String16("fallback")});
    }

    EXPECT_FALSE(IGetClientAppInfo::setDefaultImpl(nullptr));
    EXPECT_EQ(IGetClientAppInfo::getDefaultImpl().get(), first);
    EXPECT_EQ(gDeletedFallbacks, 0);

    auto replacement = std::make_unique<Fallback>(1, Status::fromServiceSpecificError(42));
    Fallback* second = replacement.get();
    // Installing the second fallback destroys the first, so the pointer named first must not be
    // used from here on.
    ASSERT_TRUE(IGetClientAppInfo::setDefaultImpl(std::move(replacement)));
    // Deleting fallback 0 sets bit 0, which gives 1. A value of 3 would mean that the new one had
    // gone as well.
    EXPECT_EQ(gDeletedFallbacks, 1) << "the first implementation is deleted on replacement";
    // ... through its reference count: libutils reports (and leaks) a RefBase deleted outright.
    EXPECT_TRUE(log.linesWithTag("RefBase").empty()) << log.linesWithTag("RefBase")[0];
    EXPECT_EQ(IGetClientAppInfo::getDefaultImpl().get(), second);
    {
        SCOPED_TRACE("second installed");
        Outputs out;
        Status status = out.requestThrough(proxy);
        EXPECT_EQ(status.serviceSpecificErrorCode(), 42) << describe(status);
        EXPECT_EQ(second->calls, 1);
        // The fallback's status and outputs are handed back as they are: although error 42 is
        // reported, the bytes it wrote remain. This differs from an error status arriving over the
        // wire, which leaves the outputs untouched.
        EXPECT_EQ(out.certificate, (std::vector<uint8_t>{1, 1, 1}));
    }
    {
        SCOPED_TRACE("other failures do not fall back");
        Outputs out;
        // Only UNKNOWN_TRANSACTION leads to the fallback. A dead peer is reported as such, and the
        // second implementation's count stays at 1.
        Status status =
                out.requestThrough(IGetClientAppInfo::asInterface(new WireRemote(DEAD_OBJECT, {})));
        EXPECT_EQ(status.transactionError(), DEAD_OBJECT) << describe(status);
        EXPECT_EQ(second->calls, 1);
        out.expectUntouched();
    }
}

// --- The stub ---

TEST(GetClientAppInfoStub, OkAnswerIsWrittenAsStatusOkNamesAndCertificate) {
    // Starts true so that the false seen at the end must have come from the stub, which clears the
    // flag before it calls the implementation.
    bool okIn = true;
    sp<ScriptedAppInfoService> service =
            new ScriptedAppInfoService([&okIn](int32_t uid, std::vector<String16>* names,
                                               std::vector<uint8_t>* certificate, bool* ok) {
                okIn = *ok;
                return answerOkReply(uid, names, certificate, ok);
            });
    StubAnswer answer = transactStub(service, 1, fromHex(kRequestUid10000Hex));
    EXPECT_EQ(answer.result, OK);
    EXPECT_EQ(toHex(answer.reply), toHex(fromHex(kOkReplyHex)));
    ASSERT_EQ(service->callCount(), 1u);
    const ScriptedAppInfoService::Call call = service->calls()[0];
    EXPECT_EQ(call.uid, 10000);
    EXPECT_TRUE(call.packageNames.empty());
    EXPECT_TRUE(call.certificate.empty());
    EXPECT_FALSE(okIn);
}

TEST(GetClientAppInfoStub, AnnouncedSizesArriveFilledAndAreSentBackWhole) {
    // The implementation touches nothing: what the stub prepared goes back as it was.
    bool okIn = true;
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
            [&okIn](int32_t, std::vector<String16>*, std::vector<uint8_t>*, bool* ok) {
                okIn = *ok;
                return Status::ok();
            });
    // The words after the token are the uid, a names count of 2 and a certificate size of 20. The
    // stub builds vectors of those sizes before the call.
    StubAnswer answer =
            transactStub(service, 1, requestWith(IGetClientAppInfo::descriptor, {10000, 2, 20}));
    ASSERT_EQ(answer.result, OK);
    ASSERT_EQ(service->callCount(), 1u);
    const ScriptedAppInfoService::Call call = service->calls()[0];
    EXPECT_EQ(call.packageNames, (std::vector<String16>{String16(), String16()}));
    EXPECT_EQ(call.certificate, std::vector<uint8_t>(20, 0));
    EXPECT_FALSE(okIn);
    // The reply reads: status 0, ok 0, names count 2, two empty strings of two words each (length
    // 0 and a padded terminator), size 0x14 = 20, then 20 zero bytes as five words.
    EXPECT_EQ(toHex(answer.reply),
              toHex(fromHex("00000000 00000000 02000000 00000000 00000000 00000000 00000000"
                            "14000000 00000000 00000000 00000000 00000000 00000000")));
}

TEST(GetClientAppInfoStub, UnusableRequestIsRefusedWithoutCallingTheImplementation) {
    const String16& kOurs = IGetClientAppInfo::descriptor;
    // Same length as the real descriptor but with another last letter, so only a full comparison
    // of the token rejects it.
    const String16 kOther("com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfp");
    // Refusals take two forms. A wrong token or missing word ends the call with an error and an
    // empty reply. A count that can be read but is negative or above its bound gives OK with a
    // null-pointer exception in the reply. The bounds are tested at their first refused values,
    // 131072 + 1 and 1048572 + 1.
    struct Case {
        const char* label;
        Bytes request;
        status_t result;
        std::string replyHex;
    } cases[] = {
            {"token of another interface", requestWith(kOther, {10000, 0, 0}), BAD_TYPE, ""},
            {"token cut short", fromHex("00000080 ffffffff"), BAD_TYPE, ""},
            {"empty data", {}, BAD_TYPE, ""},
            {"no uid", requestWith(kOurs, {}), NOT_ENOUGH_DATA, ""},
            {"no names count", requestWith(kOurs, {10000}), NOT_ENOUGH_DATA, ""},
            {"no certificate size", requestWith(kOurs, {10000, 0}), NOT_ENOUGH_DATA, ""},
            {"names count -1", requestWith(kOurs, {10000, -1, 0}), OK, kNullPointerReplyHex},
            {"names count INT32_MIN", requestWith(kOurs, {10000, INT32_MIN, 0}), OK,
             kNullPointerReplyHex},
            {"certificate size -1", requestWith(kOurs, {10000, 0, -1}), OK, kNullPointerReplyHex},
            {"names count one past the bound", requestWith(kOurs, {10000, 131073, 0}), OK,
             kNullPointerReplyHex},
            {"names count INT32_MAX", requestWith(kOurs, {10000, INT32_MAX, 0}), OK,
             kNullPointerReplyHex},
            {"certificate size one past the bound", requestWith(kOurs, {10000, 0, 1048573}), OK,
             kNullPointerReplyHex},
            {"certificate size INT32_MAX", requestWith(kOurs, {10000, 0, INT32_MAX}), OK,
             kNullPointerReplyHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The script would answer successfully if it were reached, and each case has its own
        // service, so a count of 0 belongs to that request alone.
        sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answerOkReply);
        StubAnswer answer = transactStub(service, 1, c.request);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(toHex(answer.reply), toHex(fromHex(c.replyHex)));
        EXPECT_EQ(service->callCount(), 0u);
    }
}

TEST(GetClientAppInfoStub, SizesUpToTheReplyBoundReachTheImplementation) {
    // An empty name takes 8 bytes in a parcel, so 131072 of them fill 1 MiB; 1048572 certificate
    // bytes and their 4-byte size come to the same. The literals make a change to either constant
    // show up here.
    EXPECT_EQ(BnGetClientAppInfo::kMaxOutPackageNames, 131072);
    EXPECT_EQ(BnGetClientAppInfo::kMaxOutCertificateBytes, 1048572);
    struct Case {
        int32_t names;
        int32_t bytes;
    } cases[] = {{131072, 0}, {0, 1048572}};
    for (const Case& c : cases) {
        sp<ScriptedAppInfoService> service =
                new ScriptedAppInfoService([](int32_t, std::vector<String16>* names,
                                              std::vector<uint8_t>* certificate, bool*) {
                    // Emptying both vectors keeps the reply small, so the test is about accepting
                    // the request and not about sending the largest reply.
                    names->clear();
                    certificate->clear();
                    return Status::ok();
                });
        StubAnswer answer = transactStub(
                service, 1, requestWith(IGetClientAppInfo::descriptor, {10000, c.names, c.bytes}));
        EXPECT_EQ(answer.result, OK);
        ASSERT_EQ(service->callCount(), 1u);
        const ScriptedAppInfoService::Call call = service->calls()[0];
        // These are the sizes on arrival: the service's record of the call still shows them
        // although the script cleared the vectors.
        EXPECT_EQ(call.packageNames.size(), static_cast<size_t>(c.names));
        EXPECT_EQ(call.certificate.size(), static_cast<size_t>(c.bytes));
    }
}

TEST(GetClientAppInfoStub, ImplementationStatusOtherThanOkIsTheWholeReply) {
    // An exception travels in the reply while transact() itself returns OK. A status made from a
    // status_t does the reverse and leaves the reply empty, except UNEXPECTED_NULL, which is sent
    // as a null-pointer exception.
    struct Case {
        const char* label;
        Status status;
        status_t result;
        std::string replyHex;
    } cases[] = {
            {"service-specific", Status::fromServiceSpecificError(7, String8("x")), OK,
             kServiceSpecificReplyHex},
            {"null pointer", Status::fromExceptionCode(Status::EX_NULL_POINTER), OK,
             kNullPointerReplyHex},
            // A transaction failure has no wire form: its status_t is the stub's own result.
            {"transaction failure", Status::fromStatusT(DEAD_OBJECT), DEAD_OBJECT, ""},
            {"transaction failure UNEXPECTED_NULL", Status::fromStatusT(UNEXPECTED_NULL), OK,
             kNullPointerReplyHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Status returned = c.status;
        sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(
                [returned](int32_t, std::vector<String16>* names, std::vector<uint8_t>*, bool* ok) {
                    *ok = true;
                    // A name is added and ok set before the error is returned; neither may appear
                    // in the reply, which holds the status alone.
                    names->push_back(String16("not sent"));
                    return returned;
                });
        StubAnswer answer = transactStub(service, 1, fromHex(kRequestUid10000Hex));
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(toHex(answer.reply), toHex(fromHex(c.replyHex)));
        EXPECT_EQ(service->callCount(), 1u);
    }
}

TEST(GetClientAppInfoStub, OtherCodesGetTheBinderDefaults) {
    sp<ScriptedAppInfoService> service = new ScriptedAppInfoService(answerOkReply);
    // Only code 1 belongs to the interface. The interface query returns the bare descriptor
    // string, so substr(27) removes the three words that precede it in the token, each eight hex
    // digits and a space: 3 x 9 = 27. Codes 2 and LAST_CALL_TRANSACTION test just past the known
    // call and the end of the call range.
    struct Case {
        const char* label;
        uint32_t code;
        status_t result;
        std::string replyHex;
    } cases[] = {
            {"interface", android::IBinder::INTERFACE_TRANSACTION, OK, kTokenHex.substr(27)},
            {"code 2", 2, UNKNOWN_TRANSACTION, ""},
            {"last call code", android::IBinder::LAST_CALL_TRANSACTION, UNKNOWN_TRANSACTION, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The request is a valid one for call 1, so the outcome depends on the code alone and not
        // on unreadable data.
        StubAnswer answer = transactStub(service, c.code, fromHex(kRequestUid10000Hex));
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(toHex(answer.reply), toHex(fromHex(c.replyHex)));
    }
    EXPECT_EQ(service->callCount(), 0u);
}

}  // namespace
}  // namespace morrowgate::testing
