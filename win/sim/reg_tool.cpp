// The stand-in reg.exe: exporting a key with everything below it as a .reg file, in the form
// Windows' own export writes (UTF-16 with its byte-order mark, CRLF lines), and adding or deleting
// one value.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/utf.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace win::sim {
namespace {

const char* k_not_found =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";

// Escapes backslashes and quotes the way .reg strings need: C:\a becomes "C:\\a", surrounding
// quotes included. value_line uses it for names as well as for string data.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// hex: or hex(N): and the bytes, as regedit writes them (its line wrapping left out).
std::string hex_bytes(const std::string& prefix, const std::string& bytes) {
    static const char* k_digits = "0123456789abcdef";
    std::string out = prefix + ":";
    // The comma goes before each byte but the first, so two bytes 41 00 under the prefix hex(2)
    // give hex(2):41,00 and no bytes give just the prefix and its colon.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed. Without the cast a byte from 0x80 up could turn negative and
        // index outside k_digits.
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ',';
        }
        out += k_digits[b >> 4];
        out += k_digits[b & 0xF];
    }
    return out;
}

// UTF-16 bytes, low byte first, with a two-byte terminator: "A" gives 41 00 00 00. The WTF-8
// conversion lets a lone surrogate through, which strict UTF-8 has no form for.
std::string utf16_bytes(const std::string& text) {
    std::string out;
    for (char16_t u : base::wtf8_to_utf16(text)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out + std::string(2, '\0');
}

// One line of the file without its CRLF. The key's default value has an empty name and is written
// as a bare @, which must stay unquoted to differ from a value really named "@".
std::string value_line(const std::string& name, const RegValue& v) {
    std::string line = name.empty() ? "@" : quoted(name);
    line += "=";
    char buf[16];
    switch (v.type) {
        case k_reg_sz:
            return line + quoted(v.text);
        case k_reg_dword:
            // Eight hex digits and the terminator need nine bytes, so buf is large enough; 16 is
            // written as dword:00000010.
            std::snprintf(buf, sizeof buf, "%08x", static_cast<uint32_t>(v.number));
            return line + "dword:" + buf;
        case k_reg_expand_sz:
            return line + hex_bytes("hex(2)", utf16_bytes(v.text));
        case k_reg_multi_sz: {
            std::string all;
            for (const auto& s : v.strings) {
                all += utf16_bytes(s);
            }
            // Every string already carries its own terminator, and one more ends the list: {"a"}
            // gives 61,00,00,00,00,00 and an empty list gives 00,00.
            return line + hex_bytes("hex(7)", all + std::string(2, '\0'));
        }
        case k_reg_qword: {
            std::string bytes;
            // Lowest byte first: 0x0102 becomes 02,01 followed by six zero bytes.
            for (int i = 0; i < 8; ++i) {
                bytes += static_cast<char>((v.number >> (8 * i)) & 0xFF);
            }
            return line + hex_bytes("hex(b)", bytes);
        }
        default:
            return line + hex_bytes("hex", v.bytes);
    }
}

// Writes the key's own section, then recurses into its subkeys, so a parent comes before its
// children. subkey is the path used for lookups and shown the one printed in brackets. On failure
// out may already hold earlier sections, so the caller has to discard it.
bool export_key(RegRoot root, const std::string& subkey, const std::string& shown,
                std::string& out) {
    auto values = reg_enum_values(root, subkey);
    auto keys = reg_enum_subkeys(root, subkey);
    if (!values || !keys) {
        return false;
    }
    out += "[" + shown + "]\r\n";
    for (const auto& [name, value] : *values) {
        out += value_line(name, value) + "\r\n";
    }
    out += "\r\n";
    for (const auto& k : *keys) {
        // Directly below a root there is no parent path to join, so the child's name stands alone
        // without a leading backslash.
        std::string sub = subkey.empty() ? k : subkey + "\\" + k;
        if (!export_key(root, sub, shown + "\\" + k, out)) {
            return false;
        }
    }
    return true;
}

// args[0] is the verb, so three arguments are the verb, the key and the file, and a fourth can
// only be /y. The whole text is built before the file is looked at, so a missing key leaves an
// existing file as it was.
ProgramAnswer export_command(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4 ||
        (args.size() == 4 && !names_equal_ci(args[3], "/y"))) {
        return {1, "", "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"};
    }
    const std::string& key = args[1];
    auto slash = key.find('\\');
    // With no backslash slash is npos, and substr then takes the whole argument as the root's
    // name.
    auto root = reg_root_from_name(key.substr(0, slash));
    if (!root) {
        return {1, "", "ERROR: Invalid key name.\r\nType \"REG EXPORT /?\" for usage.\r\n"};
    }
    std::string subkey = slash == std::string::npos ? "" : key.substr(slash + 1);
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    // The full root name is printed even when a short one was typed: HKCU\Software is exported as
    // [HKEY_CURRENT_USER\Software].
    std::string shown = reg_root_name(*root);
    if (!subkey.empty()) {
        shown += "\\" + subkey;
    }
    if (!export_key(*root, subkey, shown, text)) {
        return {1, "", k_not_found};
    }
    std::filesystem::path file = native_path(args[2]).value_or(std::filesystem::path(args[2]));
    std::error_code ec;
    // The error_code overload does not throw; a path that can't be examined counts as absent here
    // and is left to fail when it is opened.
    if (args.size() == 3 && std::filesystem::exists(file, ec)) {
        // Without /y reg.exe asks before overwriting; nobody answers a program run for output.
        return {1, "", "File " + args[2] + " already exists. Overwrite (Yes/No)?\r\n"};
    }
    // FF FE marks little-endian UTF-16, so the loop below has to write the low byte of each unit
    // first.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : base::utf8_to_utf16(text)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    // Binary mode keeps the CRLF pairs and the UTF-16 bytes from being altered by newline
    // translation.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush pushes out what is still buffered, so a failed open, write or flush shows up in
    // this one test.
    if (!f.flush()) {
        return {1, "", "ERROR: Error accessing the registry.\r\n"};
    }
    return {0, "The operation completed successfully.\r\n", ""};
}

struct KeyArg {
    RegRoot root;
    std::string subkey;
};

// Splits at the first backslash: HKCU\Software\X gives the current_user root and the subkey
// Software\X. A root alone gives an empty subkey, and an unknown root gives nothing.
std::optional<KeyArg> key_arg(const std::string& key) {
    auto slash = key.find('\\');
    auto root = reg_root_from_name(key.substr(0, slash));
    if (!root) {
        return std::nullopt;
    }
    return KeyArg{*root, slash == std::string::npos ? "" : key.substr(slash + 1)};
}

ProgramAnswer syntax_error(const char* verb) {
    return {1, "",
            std::string("ERROR: Invalid syntax.\r\nType \"REG ") + verb + " /?\" for usage.\r\n"};
}

// The switches of add and delete: /v NAME or /ve, /t TYPE, /d DATA, /f, in any order.
struct Switches {
    // Unset means neither /v nor /ve was given; an empty string means the default value. The
    // commands treat the two differently, so they must not be merged.
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool force = false;
};

// Parsing starts after the verb and the key. An unknown switch, a missing operand or a second
// name, type or data makes the whole result empty. takes_values is false for delete, which turns
// /t and /d into errors.
std::optional<Switches> switches(const std::vector<std::string>& args, bool takes_values) {
    Switches s;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_next = i + 1 < args.size();
        if (names_equal_ci(a, "/v") && has_next && !s.name) {
            // The increment consumes the operand, so in "/v /f" the second word is a value's name
            // and does not set force.
            s.name = args[++i];
        } else if (names_equal_ci(a, "/ve") && !s.name) {
            s.name = "";
        } else if (names_equal_ci(a, "/f")) {
            s.force = true;
        } else if (takes_values && names_equal_ci(a, "/t") && has_next && !s.type) {
            s.type = args[++i];
        } else if (takes_values && names_equal_ci(a, "/d") && has_next && !s.data) {
            s.data = args[++i];
        } else {
            return std::nullopt;
        }
    }
    return s;
}

// reg add KEY [/v NAME | /ve] [/t REG_SZ | REG_EXPAND_SZ | REG_DWORD] [/d DATA] [/f]
ProgramAnswer add_command(const std::vector<std::string>& args) {
    auto key = args.size() >= 2 ? key_arg(args[1]) : std::nullopt;
    auto s = switches(args, true);
    if (!key || !s) {
        return syntax_error("ADD");
    }
    // With no value named, only the key is created; a key that already exists also counts as
    // success.
    if (!s->name) {
        if (reg_create_key(key->root, key->subkey) != k_error_success) {
            return {1, "", "ERROR: Access is denied.\r\n"};
        }
        return {0, "The operation completed successfully.\r\n", ""};
    }
    const std::string type = s->type.value_or("REG_SZ");
    const std::string data = s->data.value_or("");
    RegValue value;
    if (names_equal_ci(type, "REG_SZ")) {
        value = RegValue::sz(data);
    } else if (names_equal_ci(type, "REG_EXPAND_SZ")) {
        value = RegValue::expand_sz(data);
    } else if (names_equal_ci(type, "REG_DWORD")) {
        char* end = nullptr;
        // Base 0 takes the base from the prefix: 16 and 0x10 both give 16. Parsing has to end at
        // the string's terminator, so 12x is refused, and an overflowing number comes back as the
        // largest value and fails the range test.
        const unsigned long long n = std::strtoull(data.c_str(), &end, 0);
        if (data.empty() || *end != '\0' || n > 0xFFFFFFFFull) {
            return {1, "", "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\r\n"};
        }
        value = RegValue::dword(static_cast<uint32_t>(n));
    } else {
        return {1, "", "ERROR: Invalid value type.\r\n"};
    }
    // The read serves only to learn whether the value exists, hence the mask that accepts any
    // type.
    if (!s->force && reg_get_value(key->root, key->subkey, *s->name, k_rrf_rt_any)) {
        // Without /f reg.exe asks before replacing; nobody answers a program run for output.
        return {1, "Value " + *s->name + " exists, overwrite(Yes/No)? ", ""};
    }
    if (reg_set_value(key->root, key->subkey, *s->name, value) != k_error_success) {
        return {1, "", "ERROR: Access is denied.\r\n"};
    }
    return {0, "The operation completed successfully.\r\n", ""};
}

// reg delete KEY (/v NAME | /ve) [/f]
ProgramAnswer delete_command(const std::vector<std::string>& args) {
    auto key = args.size() >= 2 ? key_arg(args[1]) : std::nullopt;
    auto s = switches(args, false);
    // A value must be named, so this command doesn't remove whole keys.
    if (!key || !s || !s->name) {
        return syntax_error("DELETE");
    }
    // This comes before the lookup, so without /f the question is the answer even for a value that
    // does not exist.
    if (!s->force) {
        return {1, "Delete the registry value " + *s->name + " (Yes/No)? ", ""};
    }
    // Looking first lets a missing value get its own message; a failure of the deletion itself is
    // reported as denied access.
    if (!reg_get_value(key->root, key->subkey, *s->name, k_rrf_rt_any)) {
        return {1, "", k_not_found};
    }
    if (reg_delete_value(key->root, key->subkey, *s->name) != k_error_success) {
        return {1, "", "ERROR: Access is denied.\r\n"};
    }
    return {0, "The operation completed successfully.\r\n", ""};
}

}  // namespace

ProgramAnswer run_reg(const std::vector<std::string>& args) {
    if (!args.empty() && names_equal_ci(args[0], "export")) {
        return export_command(args);
    }
    if (!args.empty() && names_equal_ci(args[0], "add")) {
        return add_command(args);
    }
    if (!args.empty() && names_equal_ci(args[0], "delete")) {
        return delete_command(args);
    }
    return {1, "", "The stand-in reg.exe runs only REG EXPORT, ADD and DELETE.\r\n"};
}

}  // namespace win::sim
