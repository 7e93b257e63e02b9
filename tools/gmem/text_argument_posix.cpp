/*
 * Copies the argument's bytes unchanged, so it cannot refuse a text.
 */
#include "text_argument.h"

namespace gmem::tool {

bool TextArgumentBytes(int, int, const std::string& narrow, std::vector<unsigned char>& bytes, std::string&) {
    bytes.assign(narrow.begin(), narrow.end());
    return true;
}

}  // namespace gmem::tool
