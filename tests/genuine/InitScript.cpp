#include "InitScript.h"

#include <fstream>
#include <sstream>

namespace morrowgate::testing::guest {

bool readInitService(const std::string& path, const std::string& name, InitService* service,
                     std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    bool found = false;
    bool inside = false;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#') continue;
        if (keyword == "service" || keyword == "on" || keyword == "import") {
            std::string serviceName;
            inside = keyword == "service" && words >> serviceName && serviceName == name;
            if (inside) {
                found = true;
                *service = InitService{};
                service->name = serviceName;
                words >> service->program;
                for (std::string argument; words >> argument;) {
                    service->arguments.push_back(argument);
                }
            }
            continue;
        }
        if (!inside) continue;
        if (keyword == "user") {
            words >> service->user;
        } else if (keyword == "group") {
            service->groups.clear();
            for (std::string group; words >> group;) service->groups.push_back(group);
        }
    }
    if (!found) *error = path + " has no service " + name;
    return found;
}

}  // namespace morrowgate::testing::guest
