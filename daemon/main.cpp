// morrowgate_listenerd: hosts libMorrowgate_listener on a device (see ListenerDaemon.h).
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "DaemonLog.h"
#include "DaemonOptions.h"
#include "ListenerDaemon.h"
#include "StopSignals.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    if (!blockStopSignals()) {
        return ListenerDaemon::kExitFailed;
    }
    const DaemonCommand command = parseDaemonCommand(argc, argv);
    switch (command.action) {
        case DaemonCommand::Action::Help:
            fputs(daemonUsage().c_str(), stdout);
            return 0;
        case DaemonCommand::Action::Version:
            printf("morrowgate_listenerd %s\n", MORROWGATE_VERSION);
            return 0;
        case DaemonCommand::Action::Refuse:
            // init discards stderr: the log is where a bad line in the .rc shows.
            DAEMON_LOGE("refusing the command line: %s", command.error.c_str());
            fprintf(stderr,
                    "morrowgate_listenerd: %s\n"
                    "Try 'morrowgate_listenerd --help' for more information.\n",
                    command.error.c_str());
            return kExitUsage;
        case DaemonCommand::Action::Run:
            break;
    }

    ListenerDaemon daemon(command.settings);
    if (!startStopSignalThread([&daemon](int signalNumber) {
            daemon.requestStop(signalNumber == SIGTERM ? "SIGTERM received" : "SIGINT received");
        })) {
        return ListenerDaemon::kExitFailed;
    }
    const int status = daemon.run();
    // Ends here, without destructors: a listener that could not be stopped still runs on its
    // state, and a service call the listener gave up on may still hold a worker.
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}
