// The names Android gives its fixed system uids (system, shell, media, ...), as the platform's
// android_filesystem_config.h that the build read defines them. The names are case-sensitive,
// as in config.fs; the OEM ranges have no names here, only numbers.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace morrowgate::tools {

struct SystemUidName {
    const char* name;
    uint32_t uid;
};

// Every name of a system uid, in the header's order.
const std::vector<SystemUidName>& systemUidNames();

// The uid of |name|. Otherwise false, with *reason a phrase that follows the quoted name ("is
// not ..."), with a hint when the name differs from one only in case; the form parseTableText
// takes.
bool systemUidOfName(const std::string& name, uint32_t* uid, std::string* reason);

}  // namespace morrowgate::tools
