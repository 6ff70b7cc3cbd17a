// The stand-in reg.exe: exporting a key with everything below it as a .reg file, in the form
// Windows' own export writes (UTF-16 with its byte-order mark, CRLF lines).
#include <filesystem>
#include <fstream>

#include "base/utf.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace win::sim {
namespace {

const char* k_not_found =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";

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
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ',';
        }
        out += k_digits[b >> 4];
        out += k_digits[b & 0xF];
    }
    return out;
}

std::string utf16_bytes(const std::string& text) {
    std::string out;
    for (char16_t u : base::wtf8_to_utf16(text)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out + std::string(2, '\0');
}

std::string value_line(const std::string& name, const RegValue& v) {
    std::string line = name.empty() ? "@" : quoted(name);
    line += "=";
    char buf[16];
    switch (v.type) {
        case k_reg_sz:
            return line + quoted(v.text);
        case k_reg_dword:
            std::snprintf(buf, sizeof buf, "%08x", static_cast<uint32_t>(v.number));
            return line + "dword:" + buf;
        case k_reg_expand_sz:
            return line + hex_bytes("hex(2)", utf16_bytes(v.text));
        case k_reg_multi_sz: {
            std::string all;
            for (const auto& s : v.strings) {
                all += utf16_bytes(s);
            }
            return line + hex_bytes("hex(7)", all + std::string(2, '\0'));
        }
        case k_reg_qword: {
            std::string bytes;
            for (int i = 0; i < 8; ++i) {
                bytes += static_cast<char>((v.number >> (8 * i)) & 0xFF);
            }
            return line + hex_bytes("hex(b)", bytes);
        }
        default:
            return line + hex_bytes("hex", v.bytes);
    }
}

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
        std::string sub = subkey.empty() ? k : subkey + "\\" + k;
        if (!export_key(root, sub, shown + "\\" + k, out)) {
            return false;
        }
    }
    return true;
}

ProgramAnswer export_command(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4 ||
        (args.size() == 4 && !names_equal_ci(args[3], "/y"))) {
        return {1, "", "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"};
    }
    const std::string& key = args[1];
    auto slash = key.find('\\');
    auto root = reg_root_from_name(key.substr(0, slash));
    if (!root) {
        return {1, "", "ERROR: Invalid key name.\r\nType \"REG EXPORT /?\" for usage.\r\n"};
    }
    std::string subkey = slash == std::string::npos ? "" : key.substr(slash + 1);
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    std::string shown = reg_root_name(*root);
    if (!subkey.empty()) {
        shown += "\\" + subkey;
    }
    if (!export_key(*root, subkey, shown, text)) {
        return {1, "", k_not_found};
    }
    std::filesystem::path file = native_path(args[2]).value_or(std::filesystem::path(args[2]));
    std::error_code ec;
    if (args.size() == 3 && std::filesystem::exists(file, ec)) {
        // Without /y reg.exe asks before overwriting; nobody answers a program run for output.
        return {1, "", "File " + args[2] + " already exists. Overwrite (Yes/No)?\r\n"};
    }
    std::string bytes = "\xFF\xFE";
    for (char16_t u : base::utf8_to_utf16(text)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.flush()) {
        return {1, "", "ERROR: Error accessing the registry.\r\n"};
    }
    return {0, "The operation completed successfully.\r\n", ""};
}

}  // namespace

ProgramAnswer run_reg(const std::vector<std::string>& args) {
    if (!args.empty() && names_equal_ci(args[0], "export")) {
        return export_command(args);
    }
    return {1, "", "The stand-in reg.exe runs only REG EXPORT.\r\n"};
}

}  // namespace win::sim
