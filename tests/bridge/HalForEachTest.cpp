// Linked into a program of tests whose fixtures are not BridgeTests, gives each test a HAL of
// its own (startHalForEachTest).
#include "BridgeFixture.h"

namespace {

const bool kHalForEachTest = (morrowgate::testing::startHalForEachTest(), true);

}  // namespace
