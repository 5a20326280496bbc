/*
 * Quotes text for display with non-ASCII characters kept, and forms counts with a plain "s"
 * plural.
 */
#include "Wording.h"

#include "morrowgate/ShownText.h"

namespace morrowgate::tools {

std::string quoted(const std::string& text) {
    return quotedText(text, NonAscii::Keep);
}

std::string counted(size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace morrowgate::tools
