// The text format of a client-app-info table: what the service answers for each uid, one line an
// answer. The demo's sample service, the offline tool and the tests read it here, and nothing
// here needs more than the C++ library.
//
//     <uid> <digest> <package>[,<package>...]
//
//   <uid>      decimal, 0 to 2147483647 (the service's uids are int32); or, for a reader that
//              knows them, a name that stands for one
//   <digest>   the certificate digest in hexadecimal (either case, run together or in
//              colon-separated pairs, any length, so that a table can hold wrong sizes on
//              purpose), or "-" for none
//   <package>  a package name: well-formed UTF-8 without blanks, commas, '#' or control
//              characters, or empty, as the service may answer one among others ("a,,b"); or a
//              lone "-" for no names
//
// A uid may have several lines, one for each certificate the app is signed with (a rotated key,
// several signers): its lines name the same packages, each with another digest. A reader that
// answers one certificate a uid refuses the second line.
//
// Fields are separated by blanks or tabs; a line ends in LF or CR LF. '#' starts a comment that
// runs to the end of the line; blank and comment-only lines are skipped. A byte-order mark at the
// start of the text is skipped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace morrowgate {

// Tables are small: even one line for each application uid is far below this.
constexpr size_t kMaxTableFileSize = 16u << 20;

struct TableLine {
    size_t line;  // counted from 1
    uint32_t uid;
    std::string uidName;                    // the name the line gave the uid by; empty for a number
    std::vector<std::string> packageNames;  // UTF-8, in the line's order, empty ones included
    std::vector<uint8_t> certificate;
};

struct TableFault {
    size_t line;
    std::string reason;  // "digest \"abc\" has an odd number of hex digits", ...
};

struct ParsedTable {
    std::vector<TableLine> lines;    // the good lines, in file order
    std::vector<TableFault> faults;  // every bad line, in file order
};

// For a reader whose tables may name uids: true with *uid for a name it knows; otherwise false
// with *reason, a phrase that follows the quoted field ("is not ...").
using UidNameLookup = bool (*)(const std::string& name, uint32_t* uid, std::string* reason);

// Reads every line of |text|; a bad line is a fault and never an entry. Without |lookupName| a
// uid must be a number.
ParsedTable parseTableText(const std::string& text, UidNameLookup lookupName = nullptr);

// What no package name may be: empty when |name| is well-formed UTF-8 without control
// characters (C0, DEL, C1), which no Android package name holds; otherwise the name shown and
// what is wrong, as a message's end: "\"a\\x01b\" holds the control character \"\\x01\", ...".
std::string packageNameFault(const std::string& name);

}  // namespace morrowgate
