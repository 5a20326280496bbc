// Which libRavlinkAPI a bridged process binds, and what the HAL is to its clients: the C names
// (the listener library's calls too) reach the bridge's system-side library, the HAL reaches
// the simulated channel through its table alone, and the HAL's binder is the frozen VINTF
// interface.

#include <binder/IServiceManager.h>
#include <dlfcn.h>
#include <hostbinder/HostStability.h>
#include <link.h>
#include <utils/String16.h>
#include <utils/String8.h>
#include <vendor/morrowgate/ravlink/IRavlinkChannel.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "BridgeFixture.h"
#include "RavlinkAPI.h"
#include "RavlinkChannelInstance.h"
#include "RavlinkHostControl.h"
#include "UIDLookupListener.h"

namespace morrowgate::testing {
namespace {

using ::testing::EndsWith;
using vendor::morrowgate::ravlink::IRavlinkChannel;

// Asks the dynamic linker which loaded object contains the address. An address in none gives
// "(none)", so a path check fails with a readable value.
std::string objectOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "(none)";
    return info.dli_fname;
}

// The paths of the loaded objects whose file is |name|.
std::vector<std::string> loadedNamed(const std::string& name) {
    // The leading slash makes the match cover the whole file name: "/x/libfoo.so" ends with
    // "/libfoo.so", "/x/mylibfoo.so" does not.
    struct Search {
        std::string suffix;
        std::vector<std::string> found;
    } search{"/" + name, {}};
    // dl_iterate_phdr takes a plain function pointer, so the lambda captures nothing and gets the
    // search through the data argument.
    dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* search = static_cast<Search*>(data);
                const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
                // The length is compared first because the subtraction below would wrap for a path
                // shorter than the suffix, such as an empty one.
                if (path.size() >= search->suffix.size() &&
                    path.compare(path.size() - search->suffix.size(), std::string::npos,
                                 search->suffix) == 0) {
                    search->found.push_back(path);
                }
                // Zero carries the walk on to the next object; any other value would end it and
                // hide a second copy.
                return 0;
            },
            &search);
    return search.found;
}

using BindingTest = BridgeTest;

TEST_F(BindingTest, TheCNamesAreTheBridgesAndTheHalsTableTheSimulatedChannels) {
    EXPECT_THAT(objectOf(reinterpret_cast<void*>(&Ravlink_receive_req)),
                EndsWith("/bridge/client/libRavlinkAPI.so"));
    // A lookup by name at run time must find the same function as the address bound when this
    // program was linked.
    EXPECT_EQ(reinterpret_cast<void*>(&Ravlink_receive_req),
              dlsym(RTLD_DEFAULT, "Ravlink_receive_req"));
    // ElementsAre also fixes the count: a second library of this name, loaded from another
    // directory, fails here.
    EXPECT_THAT(loadedNamed("libRavlinkAPI.so"),
                ::testing::ElementsAre(EndsWith("/bridge/client/libRavlinkAPI.so")));
    EXPECT_THAT(objectOf(reinterpret_cast<void*>(&ravlink_host::receiveRequest)),
                EndsWith("/libRavlinkHost.so"));

    // The listener library's registration goes through the HAL.
    {
        // The listener lives in this block alone, so its destructor has run by the time the count
        // is expected to be back at zero.
        UIDLookupListener listener(0x4D47);
        ASSERT_EQ(0, listener.start());
        EXPECT_EQ(1u, mHal->core().registrations());
        EXPECT_TRUE(ravlink_host::isRegistered(0x4D47));
        // Holds the block open until the listener's receive is pending, so its teardown meets a
        // receive under way.
        ASSERT_TRUE(ravlink_host::waitForReceivePending(0x4D47, kBridgeWait));
    }
    EXPECT_EQ(0u, mHal->core().registrations());
}

TEST_F(BindingTest, TheHalIsTheFrozenVintfInterfaceToItsClients) {
    android::sp<android::IBinder> binder = android::defaultServiceManager()->checkService(
            android::String16(bridge::kRavlinkChannelInstance));
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ(android::hostbinder::kStabilityVintf, android::hostbinder::stabilityOf(binder));
    EXPECT_EQ(android::String16(IRavlinkChannel::descriptor), binder->getInterfaceDescriptor());
    EXPECT_EQ(std::string(android::String8(IRavlinkChannel::descriptor).string()) + "/default",
              bridge::kRavlinkChannelInstance);

    android::sp<IRavlinkChannel> hal = android::interface_cast<IRavlinkChannel>(binder);
    EXPECT_EQ(1, hal->getInterfaceVersion());
    // Extraction stops at whitespace, so a trailing newline stays out of the hash. A file that
    // cannot be opened leaves it empty, which the size check catches before the comparison.
    std::ifstream frozen(MORROWGATE_FROZEN_HASH_FILE);
    std::string hash;
    frozen >> hash;
    ASSERT_EQ(40u, hash.size());
    EXPECT_EQ(hash, hal->getInterfaceHash());
}

}  // namespace
}  // namespace morrowgate::testing
