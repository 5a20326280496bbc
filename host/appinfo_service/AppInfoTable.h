// The sample service's data: for each uid, the package names and certificate digest it answers.
//
// Table file format (UTF-8 text, one uid per line):
//
//     <uid> <digest> <package>[,<package>...]
//
//   <uid>      decimal, 0 to 2147483647, each uid at most once in a file
//   <digest>   the certificate digest in hexadecimal (upper or lower case, an even number of
//              digits, any length, so a table can hold wrong sizes on purpose), or "-" for none
//   <package>  a package name (no blanks, commas or '#'), or a lone "-" for no names
//
// Fields are separated by blanks or tabs. '#' starts a comment that runs to the end of the line;
// blank and comment-only lines are skipped. Example:
//
//     # uid   digest (20 bytes)                          packages
//     10000   000102030405060708090a0b0c0d0e0f10111213   com.example.app
//     10001   -                                          com.example.a,com.example.b
//
// A table is loaded whole or not at all: the first bad line fails the load and is reported with
// its line number, and the destination keeps what it held.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <utils/String16.h>

namespace morrowgate::sample {

struct AppInfoEntry {
    std::vector<android::String16> packageNames;
    std::vector<uint8_t> certificate;
};

using AppInfoTable = std::map<int32_t, AppInfoEntry>;

// Parses table text. On success replaces *table and returns true. Otherwise returns false,
// sets *error to "line <n>: <reason>" and leaves *table untouched.
bool parseAppInfoTable(const std::string& text, AppInfoTable* table, std::string* error);

// Reads and parses the file at |path|, as parseAppInfoTable; errors read "<path>:<n>: <reason>",
// or "<path>: <reason>" when the file cannot be read.
bool loadAppInfoTable(const std::string& path, AppInfoTable* table, std::string* error);

}  // namespace morrowgate::sample
