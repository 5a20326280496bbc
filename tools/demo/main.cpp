// morrowgate_demo: the whole system on one host. The sample client-app-info service answers from
// a table, a UIDLookupListener serves the host secure channel, and this program plays the secure
// world, checking every answer against the UUID the library derives for the expected name.

#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <utils/Errors.h>

#include "DemoCheck.h"
#include "DemoOptions.h"
#include "DemoPlan.h"
#include "DemoReport.h"
#include "IdentityName.h"
#include "LogcatPrinter.h"
#include "Program.h"
#include "RavlinkHostControl.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"
#include "UIDLookupListener.h"
#include "Wording.h"

namespace {

using namespace morrowgate;

// The listener, the requests and the waits must all use this one id to meet on the same channel.
constexpr uint32_t kListenerId = 0x4D47;
// Generous: on a loaded machine, under a sanitizer, an answer still comes in milliseconds.
constexpr std::chrono::milliseconds kTimeout{10000};

constexpr char kProgram[] = "morrowgate_demo";
// Equal to the general failure code, so the exit status alone does not tell a failed setup from a
// wrong answer. Bad arguments return kExitBadInput instead.
constexpr int kNotAsExpected = tools::kExitFailure;

int badArguments(const std::string& message) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return tools::kExitBadInput;
}

int setupFailed(const std::string& message) {
    fprintf(stderr, "%s: %s (run with -v to see the library's log)\n", kProgram, message.c_str());
    return kNotAsExpected;
}

// Gives the exit code for the output, so that --help and --version fail when their text can't be
// written.
int print(const std::string& text) {
    return tools::writeStandardOutput(kProgram, text) ? tools::kExitOk : tools::kExitFailure;
}

// Sends the requests one at a time. After each, waits until the listener is back in its receive,
// so that every log line of one request is out before the next is sent.
std::vector<demo::DemoRow> playSecureWorld(const std::vector<demo::DemoRequest>& requests,
                                           const sample::AppInfoTable& table, bool verbose) {
    std::vector<demo::DemoRow> rows;
    // Once the listener stops taking requests this stays false. The remaining requests still get
    // rows with their expectations, but with sent false, so the table stays complete.
    bool serving = true;
    for (size_t i = 0; i < requests.size(); ++i) {
        demo::DemoRow row{requests[i], demo::expectationFor(requests[i], table), false, {}, {}};
        if (serving) {
            if (verbose) {
                printf("--> request %zu: command 0x%x, uid %u\n", i + 1, requests[i].cmdId,
                       requests[i].uid);
                // Shows the line at once, since the call below may wait as long as kTimeout.
                fflush(stdout);
            }
            const std::vector<uint8_t> bytes = demo::requestBytes(requests[i]);
            row.sent = true;
            row.reply =
                    ravlink_host::sendRequest(kListenerId, bytes.data(), bytes.size(), kTimeout);
            row.verdict = demo::checkReply(row.expected, row.reply);
            // i + 2 counts receives: the one pending before the first request, plus one for each
            // request sent so far. After the first request (i = 0) the second receive must be
            // pending; the one that took the request does not count as being back.
            if (!ravlink_host::waitForReceivePending(kListenerId, kTimeout, i + 2)) {
                // Replaces the verdict on the reply, even a good one, so that this row fails the
                // run.
                row.verdict = {false, "the listener stopped taking requests after this one"};
                serving = false;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

void printHeader(const demo::DemoOptions& options, const sample::AppInfoTable& table) {
    printf("morrowgate demo: libMorrowgate_listener on the host stand-ins\n");
    printf("  secure channel    host libRavlinkAPI, listener id 0x%X; this program plays the "
           "secure world\n",
           kListenerId);
    const std::string source = options.tablePath.empty()  ? "built-in table"
                               : options.tablePath == "-" ? "table from standard input"
                                                          : "table " + options.tablePath;
    printf("  app-info service  sample service, %s (%s)\n", source.c_str(),
           tools::counted(table.size(), "app").c_str());
    printf("  namespace         %s\n\n", tools::uuidText(UID_NAMESPACE).c_str());
}

}  // namespace

// Runs in a fixed order: arguments, table, log, service, listener, requests, shutdown, report. The
// service is registered before the listener starts and removed after it is gone, because the
// listener's answers for apps come from it. Returns kExitOk only if each request was sent and
// answered as expected, the channel recorded no violation and the output could be written.
int main(int argc, char** argv) {
    tools::reportBrokenPipes();
    demo::DemoOptions options;
    std::string error;
    if (!demo::parseDemoOptions(argc, argv, &options, &error)) return badArguments(error);
    if (options.help) return print(demo::kDemoUsage);
    if (options.version) return print(tools::versionText(kProgram));
    sample::AppInfoTable table;
    if (options.tablePath.empty()) {
        // A failure here is a setup error, since the user gave no table; one from --table below is
        // reported as a bad argument.
        if (!sample::parseAppInfoTable(demo::kBuiltInTable, &table, &error)) {
            return setupFailed("the built-in table does not load: " + error);
        }
    } else if (!sample::loadAppInfoTable(options.tablePath, &table, &error)) {
        return badArguments(error);
    }
    const std::vector<demo::DemoRequest> requests = options.uids.empty()
                                                            ? demo::defaultRequests(table)
                                                            : demo::lookupRequests(options.uids);

    // Set before the service and the listener exist, so that their first log lines already go to
    // the chosen logger.
    demo::showLibraryLog(options.verbose);
    if (options.verbose) printHeader(options, table);

    android::sp<sample::SampleAppInfoService> service = new sample::SampleAppInfoService(table);
    if (sample::registerSampleService(service) != android::OK) {
        return setupFailed("could not register the sample client-app-info service");
    }
    auto listener = std::make_unique<UIDLookupListener>(kListenerId);
    const int started = listener->start();
    if (started != 0) {
        // Each way out after registration takes the service down again.
        sample::removeSampleService();
        return setupFailed("UIDLookupListener::start() returned " + std::to_string(started));
    }
    // A zero from start() is not taken to mean that the listener is receiving yet. Waiting here
    // also gives playSecureWorld the one pending receive its count begins with.
    if (!ravlink_host::waitForReceivePending(kListenerId, kTimeout)) {
        sample::removeSampleService();
        return setupFailed("the listener never waited for a request");
    }

    const std::vector<demo::DemoRow> rows = playSecureWorld(requests, table, options.verbose);

    if (options.verbose) printf("--> stopping the listener\n");
    fflush(stdout);
    // Destroys the listener here rather than at the end of main, so that it is gone before its
    // service is removed, its last log lines come ahead of the table, and the violations read
    // below cover the shutdown.
    listener.reset();
    sample::removeSampleService();

    // A verbose run printed the header before the log lines; a quiet run prints it now, just above
    // the table.
    if (options.verbose) {
        printf("\n");
    } else {
        printHeader(options, table);
    }
    fputs(demo::formatTable(rows).c_str(), stdout);
    printf("\n%s", demo::formatSummary(rows).c_str());

    bool ok = true;
    // The same test as in formatSummary, so the exit code agrees with the printed sentence.
    for (const demo::DemoRow& row : rows) ok = ok && row.sent && row.verdict.asExpected;
    const std::vector<std::string> violations = ravlink_host::violations();
    for (const std::string& violation : violations) {
        printf("The listener broke the secure channel's contract: %s\n", violation.c_str());
    }
    // Buffered output may fail to be written only now, and a run whose report was lost must not
    // return success.
    if (!tools::flushStandardOutput(kProgram)) return tools::kExitFailure;
    return ok && violations.empty() ? tools::kExitOk : kNotAsExpected;
}
