#include "morrowgate/ReadInput.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>

namespace morrowgate {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

std::string sizeText(size_t size) {
    if (size >= (1u << 20) && size % (1u << 20) == 0) {
        return std::to_string(size >> 20) + " MiB";
    }
    return std::to_string(size) + " bytes";
}

bool readStream(FILE* file, size_t maxSize, std::string* bytes, std::string* reason) {
    struct stat status;
    // fopen opens a directory, and reading it fails with no word of why.
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        *reason = strerror(EISDIR);
        return false;
    }
    std::string content;
    char buffer[1 << 16];
    errno = 0;
    while (true) {
        // Never more than one byte past the bound: /dev/zero ends here too.
        const size_t room = maxSize + 1 - content.size();
        const size_t got = fread(buffer, 1, room < sizeof(buffer) ? room : sizeof(buffer), file);
        content.append(buffer, got);
        if (content.size() > maxSize) {
            *reason = "larger than " + sizeText(maxSize);
            return false;
        }
        if (got == 0) break;
    }
    if (ferror(file)) {
        *reason = strerror(errno != 0 ? errno : EIO);
        return false;
    }
    *bytes = std::move(content);
    return true;
}

}  // namespace

std::string inputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool readInput(const std::string& path, size_t maxSize, std::string* bytes, std::string* reason) {
    if (path == "-") return readStream(stdin, maxSize, bytes, reason);
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) {
        *reason = strerror(errno);
        return false;
    }
    return readStream(file.get(), maxSize, bytes, reason);
}

}  // namespace morrowgate
