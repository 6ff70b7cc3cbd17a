#pragma once
// The host of an address by the WHATWG URL rules: IPv4 in its decimal, octal and hexadecimal
// forms, IPv6 in brackets (written back in its shortest form), international names in their
// ASCII form. "" when the text is no address or the address has no host.
#include <string>
#include <string_view>

namespace browser::data {

std::string url_host(std::string_view url);
// The same host as a view: of the address itself when its host is already written in the form
// url_host gives (most are), else of storage, which then holds url_host(url).
std::string_view url_host_view(std::string_view url, std::string& storage);

}  // namespace browser::data
