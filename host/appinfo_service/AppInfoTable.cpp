#include "AppInfoTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace morrowgate::sample {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        if (end > pos) {
            fields.push_back(line.substr(pos, end - pos));
        }
        pos = end;
    }
    return fields;
}

bool parseUid(std::string_view text, int32_t* uid) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    *uid = static_cast<int32_t>(value);
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseDigest(std::string_view text, std::vector<uint8_t>* digest, std::string* reason) {
    digest->clear();
    if (text == "-") {
        return true;
    }
    if (text.size() % 2 != 0) {
        *reason = "digest '" + std::string(text) + "' has an odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            *reason = "digest '" + std::string(text) + "' is not hexadecimal";
            return false;
        }
        digest->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

bool parsePackages(std::string_view text, std::vector<android::String16>* names,
                   std::string* reason) {
    names->clear();
    if (text == "-") {
        return true;
    }
    size_t pos = 0;
    while (true) {
        size_t comma = text.find(',', pos);
        std::string_view name = text.substr(pos, comma == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : comma - pos);
        if (name.empty()) {
            *reason = "empty package name in '" + std::string(text) + "'";
            return false;
        }
        android::String16 converted(name.data(), name.size());
        // libutils turns text that is not UTF-8 into an empty string.
        if (converted.size() == 0) {
            *reason = "package name '" + std::string(name) + "' is not UTF-8";
            return false;
        }
        names->push_back(converted);
        if (comma == std::string_view::npos) {
            return true;
        }
        pos = comma + 1;
    }
}

}  // namespace

bool parseAppInfoTable(const std::string& text, AppInfoTable* table, std::string* error) {
    AppInfoTable parsed;
    std::map<int32_t, size_t> firstLine;
    std::string_view rest(text);
    size_t lineNumber = 0;
    while (!rest.empty()) {
        ++lineNumber;
        size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> fields = splitFields(line);
        if (fields.empty()) {
            continue;
        }
        std::string reason;
        int32_t uid = 0;
        AppInfoEntry entry;
        if (fields.size() != 3) {
            reason = "expected '<uid> <digest> <package>[,<package>...]', found " +
                     std::to_string(fields.size()) + " field(s)";
        } else if (!parseUid(fields[0], &uid)) {
            reason = "uid '" + std::string(fields[0]) + "' is not a number from 0 to 2147483647";
        } else if (firstLine.count(uid) != 0) {
            reason = "uid " + std::to_string(uid) + " already given on line " +
                     std::to_string(firstLine[uid]);
        } else if (parseDigest(fields[1], &entry.certificate, &reason) &&
                   parsePackages(fields[2], &entry.packageNames, &reason)) {
            firstLine[uid] = lineNumber;
            parsed[uid] = std::move(entry);
            continue;
        }
        *error = "line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    }
    *table = std::move(parsed);
    return true;
}

bool loadAppInfoTable(const std::string& path, AppInfoTable* table, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
    }
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        *error = path + ": read error";
        return false;
    }
    if (!parseAppInfoTable(text, table, error)) {
        // "line 3: reason" becomes "path:3: reason", the form editors jump to.
        *error = path + ":" + error->substr(std::strlen("line "));
        return false;
    }
    return true;
}

}  // namespace morrowgate::sample
