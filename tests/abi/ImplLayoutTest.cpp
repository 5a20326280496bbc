// UIDLookupListener::Impl keeps the layout recorded in abi/, which hosts that allocate it rely on.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImplLayout.h"

namespace morrowgate::testing {
namespace {

// The record's lines for |target|, comments and blank lines left out; false if it cannot be read.
bool recordedLines(const std::string& path, const std::string& target,
                   std::vector<std::string>* lines) {
    std::ifstream file(path);
    if (!file) return false;
    for (std::string line; std::getline(file, line);) {
        // The trailing space makes the target match as a whole word, so lines for a longer target
        // name that starts with this one are skipped. A target with no lines still gives true and
        // an empty list.
        if (line.compare(0, target.size() + 1, target + " ") == 0) lines->push_back(line);
    }
    return true;
}

// Ends each line with a newline, so a mismatch prints as multi-line text and shows which lines
// differ.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(ImplLayoutTest, SizeAlignmentAndMemberOffsetsAreTheRecordedOnes) {
    const std::string path = MORROWGATE_IMPL_LAYOUT_RECORD;
    const std::string target = implLayoutTarget();
    std::vector<std::string> recorded;
    // This stops the test at once, so an unreadable record is not reported as a layout change.
    ASSERT_TRUE(recordedLines(path, target, &recorded)) << "cannot read " << path;
    const std::vector<std::string> actual = implLayoutRecord();
    // The texts are compared whole, so the recorded lines must also stand in the order
    // implLayoutRecord() gives.
    EXPECT_EQ(joined(recorded), joined(actual))
            << "UIDLookupListener::Impl's layout differs from the one recorded for " << target
            << " in " << path << ". Hosts allocate Impl themselves, so this is a change of the "
            << "library's ABI (docs/contributing.md, \"The exported surface\"). If it is meant, "
            << "replace the " << target << " lines of the record (or add them) with:\n"
            << joined(actual);
}

TEST(ImplLayoutTest, EveryMemberIsListed) {
    // Each gap adds its own non-fatal failure, so one run names them all.
    for (const std::string& gap : implLayoutGaps()) {
        ADD_FAILURE() << "no member of implMembers() (tests/abi/ImplLayout.h) covers " << gap
                      << " of UIDLookupListener::Impl: list the member that lies there";
    }
}

}  // namespace
}  // namespace morrowgate::testing
