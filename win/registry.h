#pragma once
// The registry: typed reads with RegGetValueW's restriction flags, writes, keys and enumeration.
// Key and value names compare case-insensitively, as Windows compares them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win {

enum class RegRoot : uint32_t {
    classes_root = 0x80000000,
    current_user = 0x80000001,
    local_machine = 0x80000002,
    users = 0x80000003,
};

inline constexpr uint32_t k_reg_sz = 1;
inline constexpr uint32_t k_reg_expand_sz = 2;
inline constexpr uint32_t k_reg_binary = 3;
inline constexpr uint32_t k_reg_dword = 4;
inline constexpr uint32_t k_reg_multi_sz = 7;
inline constexpr uint32_t k_reg_qword = 11;

inline constexpr uint32_t k_rrf_rt_reg_sz = 0x2;
inline constexpr uint32_t k_rrf_rt_reg_expand_sz = 0x4;
inline constexpr uint32_t k_rrf_rt_reg_binary = 0x8;
inline constexpr uint32_t k_rrf_rt_reg_dword = 0x10;
inline constexpr uint32_t k_rrf_rt_reg_multi_sz = 0x20;
inline constexpr uint32_t k_rrf_rt_reg_qword = 0x40;
inline constexpr uint32_t k_rrf_rt_any = 0xffff;
inline constexpr uint32_t k_rrf_noexpand = 0x10000000;

// One value. text for REG_SZ / REG_EXPAND_SZ, strings for REG_MULTI_SZ, number for REG_DWORD /
// REG_QWORD, bytes for REG_BINARY. Texts are WTF-8 (base/utf.h): a string holding a lone UTF-16
// surrogate, which Windows allows, comes back as it was written.
struct RegValue {
    uint32_t type = k_reg_sz;
    std::string text;
    std::vector<std::string> strings;
    uint64_t number = 0;
    std::string bytes;

    static RegValue sz(std::string text);
    static RegValue expand_sz(std::string text);
    static RegValue dword(uint32_t value);
    static RegValue qword(uint64_t value);
    static RegValue binary(std::string bytes);
    static RegValue multi_sz(std::vector<std::string> strings);
    bool operator==(const RegValue&) const = default;
};

// Win32 root key names ("HKEY_CURRENT_USER") and back.
const char* reg_root_name(RegRoot root);
std::optional<RegRoot> reg_root_from_name(const std::string& name);

// RegGetValueW. An empty name reads the key's default value. A REG_EXPAND_SZ read without
// k_rrf_noexpand comes back expanded, as REG_SZ. max_bytes is the caller's buffer (strings count
// two bytes per UTF-16 unit plus the NUL); a larger value fails with k_error_more_data. Failures
// set last_error: k_error_file_not_found (key or value), k_error_unsupported_type (restriction).
std::optional<RegValue> reg_get_value(RegRoot root, const std::string& subkey,
                                      const std::string& name, uint32_t type_restriction_flags,
                                      uint32_t max_bytes = UINT32_MAX);

// These answer a Win32 error code, k_error_success on success.
// RegSetKeyValueW: creates the key when it is missing.
uint32_t reg_set_value(RegRoot root, const std::string& subkey, const std::string& name,
                       const RegValue& value);
uint32_t reg_delete_value(RegRoot root, const std::string& subkey, const std::string& name);
uint32_t reg_create_key(RegRoot root, const std::string& subkey);
// RegDeleteKeyW: a key with subkeys cannot be deleted (k_error_access_denied).
uint32_t reg_delete_key(RegRoot root, const std::string& subkey);
// RegDeleteTreeW: the key and everything below it.
uint32_t reg_delete_tree(RegRoot root, const std::string& subkey);

// RegEnumKeyExW / RegEnumValueW over a key; none when the key cannot be opened.
std::optional<std::vector<std::string>> reg_enum_subkeys(RegRoot root, const std::string& subkey);
std::optional<std::vector<std::pair<std::string, RegValue>>> reg_enum_values(
    RegRoot root, const std::string& subkey);

}  // namespace win
