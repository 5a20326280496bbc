// The sample service's data: for each uid, the package names and certificate digest it answers,
// read from the table text format (morrowgate/TableText.h, which states it) and converted to the
// UTF-16 names the service answers. Example:
//
//     # uid   digest (20 bytes)                          packages
//     10000   000102030405060708090a0b0c0d0e0f10111213   com.example.app
//     10001   -                                          com.example.a,com.example.b
//
// A table is loaded whole or not at all: the first bad line fails the load and is reported with
// its line number, and the destination keeps what it held. The service answers one certificate
// for each uid, so a uid's second line, which the format allows for an app's other
// certificates, is a bad line here.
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

// Reads and parses the file at |path| ("-": standard input), as parseAppInfoTable; errors read
// "<path>:<n>: <reason>", or "<path>: <reason>" when the file cannot be read.
bool loadAppInfoTable(const std::string& path, AppInfoTable* table, std::string* error);

}  // namespace morrowgate::sample
