/*
 * Covers a command-line program's standard output: it turns broken pipes into write errors, builds
 * the version text, and writes with every failure checked. writeStandardOutput finishes through
 * flushStandardOutput, and both report a loss through reportLostOutput, whose false result they
 * pass on.
 */
#include "Program.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "IdentityName.h"
#include "morrowgate/UidNamespace.h"

namespace morrowgate::tools {
namespace {

// An error of 0 means the stream was already marked as failed by an earlier write whose errno is
// no longer known.
bool reportLostOutput(const char* program, int error) {
    fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
            error != 0 ? strerror(error) : "an earlier write failed");
    return false;
}

}  // namespace

void reportBrokenPipes() {
    signal(SIGPIPE, SIG_IGN);
}

std::string programVersion(const char* program) {
    return std::string(program) + " " MORROWGATE_VERSION;
}

std::string versionText(const char* program) {
    return programVersion(program) + "\n" + "libMorrowgate_listener " MORROWGATE_VERSION "\n" +
           "namespace " + uuidText(UID_NAMESPACE) + "\n";
}

bool writeStandardOutput(const char* program, const std::string& text) {
    // Cleared so that a value left by some earlier call is not reported as the cause.
    errno = 0;
    if (fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        return reportLostOutput(program, errno);
    }
    return flushStandardOutput(program);
}

bool flushStandardOutput(const char* program) {
    errno = 0;
    // ferror too: a failure of an earlier unchecked printf leaves it set.
    if (fflush(stdout) != 0 || ferror(stdout)) return reportLostOutput(program, errno);
    return true;
}

}  // namespace morrowgate::tools
