// Where the library's liblog lines go while the demo runs.
#pragma once

namespace morrowgate::demo {

// Verbose: every line of debug priority and above is printed to stdout as logcat's brief format
// shows it ("D UIDLookupListener: text"). Otherwise lines are dropped: the table says it all.
void showLibraryLog(bool verbose);

}  // namespace morrowgate::demo
