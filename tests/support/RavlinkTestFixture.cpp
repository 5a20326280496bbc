/*
 * Resets the host channel when a test object is built and, when that object is destroyed, takes
 * the recorded violations and reports them together as one non-fatal failure.
 */
#include "RavlinkTestFixture.h"

#include <string>
#include <vector>

#include "RavlinkHostControl.h"

namespace morrowgate::testing {

void expectNoRavlinkViolations() {
    const std::vector<std::string> violations = ravlink_host::takeViolations();
    if (violations.empty()) return;
    std::string text = "the secure channel's calling contract was broken:";
    for (const std::string& violation : violations) text += "\n  " + violation;
    ADD_FAILURE() << text;
}

RavlinkTest::RavlinkTest() {
    ravlink_host::reset();
}

RavlinkTest::~RavlinkTest() {
    expectNoRavlinkViolations();
}

}  // namespace morrowgate::testing
