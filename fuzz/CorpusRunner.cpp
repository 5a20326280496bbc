// Replays inputs through a fuzzer's entry point without libFuzzer, so that the committed corpus
// runs in every build, sanitized or not. Arguments are files or directories; a directory
// contributes its regular files in name order. No input at all is an error: a wrong path must
// not pass as an empty corpus.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Appends the inputs named by |path|; false if it names neither a file nor a readable directory.
bool collect(const std::string& path, std::vector<std::string>* inputs) {
    if (isRegularFile(path)) {
        inputs->push_back(path);
        return true;
    }
    DIR* dir = isDirectory(path) ? opendir(path.c_str()) : nullptr;
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        const std::string file = path + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && isRegularFile(file)) {
            files.push_back(file);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    inputs->insert(inputs->end(), files.begin(), files.end());
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], &inputs)) {
            std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s <corpus file or directory>...: no inputs found\n", argv[0]);
        return 2;
    }
    for (const std::string& input : inputs) {
        std::vector<uint8_t> bytes;
        if (!readFile(input, &bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", input.c_str());
            return 2;
        }
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        // A heap copy of exactly the input's size, never null (as libFuzzer passes it), so that
        // a read past its end is caught by AddressSanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
