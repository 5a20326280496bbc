/*
 * Checks a package name in order of scope: first the whole name, for a pasted list prefix or a
 * missing dot, then segment by segment from the left. The first problem found ends the check and
 * becomes the phrase returned, so a name with several faults reports one. An empty string stands
 * for "no problem" at each level, and the warning wraps the phrase only when there is one.
 */
#include "PackageNameForm.h"

#include "Wording.h"

namespace morrowgate::tools {
namespace {

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameCharacter(unsigned char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The whole character at |at|: a UTF-8 lead byte with its continuation bytes.
std::string characterAt(const std::string& text, size_t at) {
    size_t end = at + 1;
    // Taking the continuation bytes along keeps the message from quoting half a character: for C3
    // A9 the end moves from at + 1 to at + 2.
    if (static_cast<unsigned char>(text[at]) >= 0xC0) {
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(at, end - at);
}

std::string segmentProblem(const std::string& segment) {
    // Tested first, because the checks below quote a first character.
    if (segment.empty()) return "has an empty segment (two dots together, or one at an end)";
    if (!isLetter(segment[0])) {
        return "has the segment " + quoted(segment) + ", which begins with " +
               quoted(characterAt(segment, 0)) + " instead of a letter";
    }
    for (size_t i = 1; i < segment.size(); ++i) {
        if (!isNameCharacter(segment[i])) {
            return "has the segment " + quoted(segment) + ", which holds " +
                   quoted(characterAt(segment, i)) +
                   ": only letters, digits and underscores "
                   "may follow its first letter";
        }
    }
    return "";
}

}  // namespace

std::string packageNameProblem(const std::string& name) {
    static const std::string kListPrefix = "package:";
    // Must precede the segment scan, which would otherwise blame the colon in "package:com.a".
    if (name.compare(0, kListPrefix.size(), kListPrefix) == 0) {
        return "starts with \"package:\", which `pm list packages` prints before each name: "
               "give " +
               quoted(name.substr(kListPrefix.size())) + " alone";
    }
    // An empty name holds no dot either, so it ends here with its own wording.
    if (name.find('.') == std::string::npos) {
        return name.empty() ? "is empty, and adds nothing to the name hashed"
                            : "has one segment; Android package names have two or more, "
                              "separated by dots";
    }
    size_t begin = 0;
    while (true) {
        const size_t dot = name.find('.', begin);
        const std::string problem = segmentProblem(
                name.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
        if (!problem.empty()) return problem;
        if (dot == std::string::npos) return "";
        // After a trailing dot begin equals the size; substr then yields an empty segment, which
        // is reported.
        begin = dot + 1;
    }
}

std::string packageNameWarning(const std::string& name) {
    const std::string problem = packageNameProblem(name);
    return problem.empty() ? "" : "package " + quoted(name) + " " + problem;
}

}  // namespace morrowgate::tools
