#pragma once
// E-mail addresses as the hosted service treats them: one account per address whatever its
// letters' case, and a text that is no address refused before anything is looked up.
#include <string>
#include <string_view>

namespace service {

// A plain address: a local part and a dotted domain around one "@", no spaces or quoting.
bool is_address(std::string_view text);
// The form two addresses that differ only in case share.
std::string fold_address(std::string_view address);

}  // namespace service
