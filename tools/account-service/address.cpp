/*
 * Checks that a text has the shape of an e-mail address and folds addresses to one case.
 * is_address tests the whole text for length and encoding, splits it at its single "@" and passes
 * the halves to good_local and good_domain. These apply their own length and dot rules and test
 * each byte with local_char or label_char.
 */
#include "address.h"

#include "base/utf.h"

namespace service {
namespace {

// Letters, digits and the marks RFC 5322 allows unquoted; bytes of other scripts pass as they are.
bool local_char(unsigned char c) {
    if (c >= 0x80)
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~.").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

bool label_char(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '-';
}

bool good_local(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : local)
        if (!local_char(c))
            return false;
    return true;
}

bool good_domain(std::string_view domain) {
    if (domain.find('.') == std::string_view::npos)
        return false;
    for (;;) {
        const size_t dot = domain.find('.');
        // The last label has no dot after it, so substr takes the whole rest and it is checked
        // before the loop answers true. "example.com." leaves an empty last label and is refused,
        // as is the middle of "a..b".
        const std::string_view label = domain.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!label_char(c))
                return false;
        if (dot == std::string_view::npos)
            return true;
        domain.remove_prefix(dot + 1);
    }
}

}  // namespace

bool is_address(std::string_view text) {
    if (text.size() > 254 || !base::is_valid_utf8(text))
        return false;
    const size_t at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    return good_local(text.substr(0, at)) && good_domain(text.substr(at + 1));
}

std::string fold_address(std::string_view address) {
    return base::to_lower(address);
}

}  // namespace service
