// The services of an init script (.rc) as a guest test starts them, since no init runs in the
// guest: each one's program and arguments, and the user and groups it runs as.
#pragma once

#include <string>
#include <vector>

namespace morrowgate::testing::guest {

struct InitService {
    std::string name;
    std::string program;  // as the device names it: /system_ext/bin/..., /vendor/bin/hw/...
    std::vector<std::string> arguments;
    std::string user = "root";        // init's default
    std::vector<std::string> groups;  // the first is the primary group
};

// The service |name| of the .rc file at |path|; false with *error when the file cannot be read
// or has no such service.
bool readInitService(const std::string& path, const std::string& name, InitService* service,
                     std::string* error);

}  // namespace morrowgate::testing::guest
