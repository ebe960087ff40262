#include "platform/account.h"

namespace fragbok {

// Windows has no root whose rights a folder's owner could borrow.
std::string WorkAsFolderOwner(const std::filesystem::path&) { return ""; }

}  // namespace fragbok
