// morrowgate_listenerd: hosts libMorrowgate_listener on a device (see ListenerDaemon.h).
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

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
            fprintf(stderr,
                    "morrowgate_listenerd: %s\n"
                    "Try 'morrowgate_listenerd --help' for more information.\n",
                    command.error.c_str());
            return kExitUsage;
        case DaemonCommand::Action::Run:
            break;
    }

    ListenerDaemon daemon(ListenerDaemon::Settings{command.listenerId});
    if (!startStopSignalThread([&daemon](int signalNumber) {
            daemon.requestStop(signalNumber == SIGTERM ? "SIGTERM received" : "SIGINT received");
        })) {
        return ListenerDaemon::kExitFailed;
    }
    const int status = daemon.run();
    // Ends here, without destructors: the watcher may be inside waitForService, which nothing
    // interrupts, and a listener that could not be stopped still runs on its state.
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}
