/*
 * Keeps a registry as a JSON tree in the simulator's state and answers registry calls from it.
 * Reads walk a snapshot or a private copy, turn the stored JSON back into a RegValue and report
 * failure through the last error. Writes return their error code instead and go through
 * change_tree, which runs one edit inside update_state. Before touching the tree, calls ask
 * whether a failure has been set for them. Names are matched without regard to case, and a subkey
 * path is split at its backslashes, the empty path meaning the root itself.
 */
#include "win/registry.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/codec_bytes.h"
#include "base/utf.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/shell.h"
#include "win/sim/state.h"

// The registry file holds one tree per root key. A key is {"name", "keys": [...], "values":
// [{"name", "type", "data"}]}; lists keep the names' case and their creation order, and every
// lookup compares names the Windows way.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

struct TypeName {
    uint32_t type;
    const char* name;
};
constexpr uint32_t k_error_registry_io_failed = 1016;

// Used in both directions. The names are what the state file stores, so renaming one would make
// values already saved under it unreadable.
constexpr TypeName k_type_names[] = {
    {k_reg_sz, "REG_SZ"},       {k_reg_expand_sz, "REG_EXPAND_SZ"}, {k_reg_binary, "REG_BINARY"},
    {k_reg_dword, "REG_DWORD"}, {k_reg_multi_sz, "REG_MULTI_SZ"},   {k_reg_qword, "REG_QWORD"},
};

const char* type_name(uint32_t type) {
    for (const auto& t : k_type_names) {
        if (t.type == type) {
            return t.name;
        }
    }
    return "REG_SZ";
}

// The comparison is exact, unlike that of key and value names. An unknown name gives nothing, and
// value_from_json then refuses the value.
std::optional<uint32_t> type_from_name(const std::string& name) {
    for (const auto& t : k_type_names) {
        if (name == t.name) {
            return t.type;
        }
    }
    return std::nullopt;
}

std::vector<std::string> split_path(const std::string& subkey) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : subkey) {
        if (c == '\\') {
            if (!cur.empty()) {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) {
        parts.push_back(cur);
    }
    return parts;
}

// Both lists are present from the start, so later code can search and insert without first
// creating them.
Json new_key(const std::string& name) {
    return Json{{"name", name}, {"keys", Json::array()}, {"values", Json::array()}};
}

// Returns the first match as a pointer into the list, which holds only until the list gains or
// loses an item. Something that isn't an array has no matches.
Json* find_named(Json& list, const std::string& name) {
    if (!list.is_array()) {
        return nullptr;
    }
    for (auto& item : list) {
        if (names_equal_ci(item.value("name", ""), name)) {
            return &item;
        }
    }
    return nullptr;
}

// Windows keeps subkeys sorted by their upper-cased names, and enumerates them that way.
std::u16string sort_key(const std::string& name) {
    std::u16string out;
    for (char16_t c : base::utf8_to_utf16(name)) {
        out.push_back(static_cast<char16_t>(u_toupper(c)));
    }
    return out;
}

// Puts the new key before the first one that does not sort below it: C added to B and D lands at
// index 1. The scan relies on the list being in order already. Values are not sorted; they stay in
// the order they were added.
Json* insert_sorted(Json& keys, const std::string& name) {
    auto k = sort_key(name);
    size_t at = 0;
    while (at < keys.size() && sort_key(keys[at].value("name", "")) < k) {
        ++at;
    }
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), new_key(name));
    // Taken by index after the insertion, since inserting can move the elements and leave older
    // pointers dangling.
    return &keys[at];
}

// Reading a value without changing the tree; a root nothing was written to holds no values.
const Json* find_key_const(const Json& tree, RegRoot root, const std::string& subkey) {
    auto r = tree.find(reg_root_name(root));
    if (r == tree.end()) {
        return nullptr;
    }
    const Json* key = &*r;
    for (const auto& part : split_path(subkey)) {
        auto keys = key->find("keys");
        if (keys == key->end() || !keys->is_array()) {
            return nullptr;
        }
        const Json* next = nullptr;
        for (const auto& item : *keys) {
            if (names_equal_ci(item.value("name", ""), part)) {
                next = &item;
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        key = next;
    }
    return key;
}

// Walks the path one part at a time. With create set, each missing level is added and the result
// is never null; otherwise the first missing part ends the walk with null. A missing root is added
// in either case, so even a plain lookup may alter the tree it is given.
Json* find_key(Json& tree, RegRoot root, const std::string& subkey, bool create) {
    const char* root_name = reg_root_name(root);
    if (!tree.contains(root_name)) {
        // Every root exists, even one nothing was ever written to.
        tree[root_name] = new_key(root_name);
    }
    Json* key = &tree[root_name];
    for (const auto& part : split_path(subkey)) {
        Json* next = find_named((*key)["keys"], part);
        if (!next) {
            if (!create) {
                return nullptr;
            }
            next = insert_sorted((*key)["keys"], part);
        }
        key = next;
    }
    return key;
}

// JSON text is Unicode, a registry string need not be: one with a lone surrogate is kept as its
// UTF-16 units, {"utf16": [...]}.
Json text_to_json(const std::string& text) {
    if (base::is_valid_utf8(text)) {
        return text;
    }
    Json units = Json::array();
    // A lone surrogate D800 is stored as {"utf16": [55296]}. The numbers go in unsigned, the only
    // kind text_from_json accepts.
    for (char16_t u : base::wtf8_to_utf16(text)) {
        units.push_back(static_cast<uint32_t>(u));
    }
    return Json{{"utf16", std::move(units)}};
}

// Reads both forms text_to_json writes, a plain string or an object of UTF-16 units. Anything else
// gives nothing, so one bad unit rejects the whole text.
std::optional<std::string> text_from_json(const Json& j) {
    if (j.is_string()) {
        return j.get<std::string>();
    }
    if (!j.is_object() || !j.contains("utf16") || !j["utf16"].is_array()) {
        return std::nullopt;
    }
    std::u16string units;
    for (const auto& u : j["utf16"]) {
        // A larger number would be cut to 16 bits by the cast below: 65601 would silently become
        // 65, the letter A.
        if (!u.is_number_unsigned() || u.get<uint64_t>() > 0xFFFF) {
            return std::nullopt;
        }
        units.push_back(static_cast<char16_t>(u.get<uint64_t>()));
    }
    return base::utf16_to_wtf8(units);
}

// The type decides the form of the data: text, a list of texts, a number or base64.
// value_from_json has to accept the same forms, so the two must be changed together.
Json value_to_json(const std::string& name, const RegValue& v) {
    Json data;
    switch (v.type) {
        case k_reg_sz:
        case k_reg_expand_sz:
            data = text_to_json(v.text);
            break;
        case k_reg_multi_sz:
            data = Json::array();
            for (const auto& s : v.strings) {
                data.push_back(text_to_json(s));
            }
            break;
        case k_reg_dword:
            data = static_cast<uint32_t>(v.number);
            break;
        case k_reg_qword:
            data = v.number;
            break;
        default:
            // Raw bytes need not be valid UTF-8, which JSON strings have to be, so they are stored
            // as base64.
            data = base::base64_encode(v.bytes);
            break;
    }
    return Json{{"name", name}, {"type", type_name(v.type)}, {"data", data}};
}

// Gives nothing when the type is unknown, the data is missing or its form does not suit the type.
// reg_get_value reports such an entry as not found, and reg_enum_values leaves it out.
std::optional<RegValue> value_from_json(const Json& j) {
    auto type = type_from_name(j.value("type", ""));
    if (!type || !j.contains("data")) {
        return std::nullopt;
    }
    const Json& d = j["data"];
    RegValue v;
    v.type = *type;
    switch (*type) {
        case k_reg_sz:
        case k_reg_expand_sz: {
            auto text = text_from_json(d);
            if (!text) {
                return std::nullopt;
            }
            v.text = std::move(*text);
            break;
        }
        case k_reg_multi_sz:
            if (!d.is_array()) {
                return std::nullopt;
            }
            for (const auto& s : d) {
                auto text = text_from_json(s);
                if (!text) {
                    return std::nullopt;
                }
                v.strings.push_back(std::move(*text));
            }
            break;
        case k_reg_dword:
            // The sign is tested before the unsigned read, since -1 read as unsigned would be
            // huge. 4294967295 is the largest number accepted.
            if (!d.is_number_integer() || d.get<int64_t>() < 0 || d.get<uint64_t>() > UINT32_MAX) {
                return std::nullopt;
            }
            v.number = d.get<uint64_t>();
            break;
        case k_reg_qword:
            // A number held as unsigned is taken whole, which admits the upper half of the 64-bit
            // range; one held as signed must not be negative.
            if (!d.is_number_unsigned() && !(d.is_number_integer() && d.get<int64_t>() >= 0)) {
                return std::nullopt;
            }
            v.number = d.get<uint64_t>();
            break;
        default: {
            if (!d.is_string()) {
                return std::nullopt;
            }
            auto bytes = base::base64_decode(d.get<std::string>());
            if (!bytes) {
                return std::nullopt;
            }
            v.bytes = *bytes;
        }
    }
    return v;
}

// The flag a caller must pass to reg_get_value to accept this type. A type not listed gives 0,
// which no mask can match.
uint32_t restriction_bit(uint32_t type) {
    switch (type) {
        case k_reg_sz:
            return k_rrf_rt_reg_sz;
        case k_reg_expand_sz:
            return k_rrf_rt_reg_expand_sz;
        case k_reg_binary:
            return k_rrf_rt_reg_binary;
        case k_reg_dword:
            return k_rrf_rt_reg_dword;
        case k_reg_multi_sz:
            return k_rrf_rt_reg_multi_sz;
        case k_reg_qword:
            return k_rrf_rt_reg_qword;
        default:
            return 0;
    }
}

// The size Windows would count, not that of the stored text: UTF-16 units of two bytes,
// terminators included. "abc" takes 8 bytes, and the list {"a", "bc"} takes 4 + 6 + 2 = 12.
uint64_t byte_size(const RegValue& v) {
    auto units = [](const std::string& s) { return base::wtf8_to_utf16(s).size(); };
    switch (v.type) {
        case k_reg_sz:
        case k_reg_expand_sz:
            return (units(v.text) + 1) * 2;
        case k_reg_multi_sz: {
            uint64_t n = 2;
            for (const auto& s : v.strings) {
                n += (units(s) + 1) * 2;
            }
            return n;
        }
        case k_reg_dword:
            return 4;
        case k_reg_qword:
            return 8;
        default:
            return v.bytes.size();
    }
}

// A failure set for this one value ("RegSetKeyValueW:CONTROL PANEL\\CURSORS\\ARROW").
std::optional<uint32_t> value_failure(const char* call, const std::string& subkey,
                                      const std::string& name) {
    std::string path;
    // Rebuilding the path from its parts makes extra backslashes irrelevant to the match. The root
    // is not part of it, and for a default value the text ends in a backslash.
    for (const auto& part : split_path(subkey)) {
        path += part + "\\";
    }
    if (auto code = take_failure(std::string(call) + ":" + upper_ascii(path + name))) {
        return static_cast<uint32_t>(*code);
    }
    return std::nullopt;
}

// The shared route of the writing calls. A failure set for the call is returned before the state
// is opened, so change doesn't run at all.
uint32_t change_tree(const char* call, const std::function<uint32_t(Json&)>& change) {
    if (auto code = failure(call)) {
        return *code;
    }
    uint32_t result = k_error_success;
    bool written = update_state(k_registry_file, [&](Json& tree) {
        result = change(tree);
        // Only a successful change asks for the tree to be kept, so an edit that fails midway, or
        // a root find_key added on the way, is not offered for saving.
        return result == k_error_success;
    });
    return written ? result : k_error_registry_io_failed;
}

}  // namespace

// Each of these factories sets the type and the one field value_to_json reads for it: text for the
// two string types, number for the two integer types, bytes for binary and strings for a list. A
// type paired with another field would be stored as empty or zero data.
RegValue RegValue::sz(std::string text) {
    RegValue v;
    v.type = k_reg_sz;
    v.text = std::move(text);
    return v;
}
RegValue RegValue::expand_sz(std::string text) {
    RegValue v;
    v.type = k_reg_expand_sz;
    v.text = std::move(text);
    return v;
}
RegValue RegValue::dword(uint32_t value) {
    RegValue v;
    v.type = k_reg_dword;
    v.number = value;
    return v;
}
RegValue RegValue::qword(uint64_t value) {
    RegValue v;
    v.type = k_reg_qword;
    v.number = value;
    return v;
}
RegValue RegValue::binary(std::string bytes) {
    RegValue v;
    v.type = k_reg_binary;
    v.bytes = std::move(bytes);
    return v;
}
RegValue RegValue::multi_sz(std::vector<std::string> strings) {
    RegValue v;
    v.type = k_reg_multi_sz;
    v.strings = std::move(strings);
    return v;
}

// These names are also the top-level keys of the stored tree, so changing one would cut off
// everything saved under it.
const char* reg_root_name(RegRoot root) {
    switch (root) {
        case RegRoot::classes_root:
            return "HKEY_CLASSES_ROOT";
        case RegRoot::current_user:
            return "HKEY_CURRENT_USER";
        case RegRoot::local_machine:
            return "HKEY_LOCAL_MACHINE";
        case RegRoot::users:
            return "HKEY_USERS";
    }
    return "HKEY_CURRENT_USER";
}

// Takes the long or the short name in any case, but only as a whole; callers cut off the subkey
// first.
std::optional<RegRoot> reg_root_from_name(const std::string& name) {
    struct Alias {
        const char* a;
        const char* b;
        RegRoot root;
    };
    static const Alias k_aliases[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", RegRoot::classes_root},
        {"HKEY_CURRENT_USER", "HKCU", RegRoot::current_user},
        {"HKEY_LOCAL_MACHINE", "HKLM", RegRoot::local_machine},
        {"HKEY_USERS", "HKU", RegRoot::users},
    };
    for (const auto& a : k_aliases) {
        if (names_equal_ci(name, a.a) || names_equal_ci(name, a.b)) {
            return a.root;
        }
    }
    return std::nullopt;
}

// Failures set for the call come first, then those set for this one value, and only then are the
// arguments and the tree looked at. Every failing path sets the last error and returns nothing.
std::optional<RegValue> reg_get_value(RegRoot root, const std::string& subkey,
                                      const std::string& name, uint32_t flags, uint32_t max_bytes) {
    auto fail = [](uint32_t code) -> std::optional<RegValue> {
        sim::detail::set_last_error(code);
        return std::nullopt;
    };
    if (auto code = failure("RegGetValueW")) {
        return fail(*code);
    }
    if (auto code = value_failure("RegGetValueW", subkey, name)) {
        return fail(*code);
    }
    // With no type bit in the mask no value could ever match, so this is an error of the caller
    // whether or not the value exists.
    if ((flags & k_rrf_rt_any) == 0) {
        return fail(k_error_invalid_parameter);
    }
    // The snapshot must stay alive through the function, because key and stored point into it.
    auto tree = state_snapshot(k_registry_file);
    const Json* key = find_key_const(*tree, root, subkey);
    if (!key) {
        return fail(k_error_file_not_found);
    }
    const Json* stored = nullptr;
    for (const auto& item : array_of(*key, "values")) {
        if (names_equal_ci(item.value("name", ""), name)) {
            stored = &item;
            break;
        }
    }
    if (!stored) {
        return fail(k_error_file_not_found);
    }
    auto value = value_from_json(*stored);
    if (!value) {
        return fail(k_error_file_not_found);
    }
    // Expansion comes before the type test and turns the value into REG_SZ. A caller accepting
    // only REG_SZ therefore gets expandable strings too, while one accepting only REG_EXPAND_SZ
    // must also pass k_rrf_noexpand.
    if (value->type == k_reg_expand_sz && !(flags & k_rrf_noexpand)) {
        value->text = expand_environment(value->text);
        value->type = k_reg_sz;
    }
    if (!(flags & restriction_bit(value->type))) {
        return fail(k_error_unsupported_type);
    }
    // Measured after expansion, so the limit applies to the text the caller would receive. A size
    // equal to the limit still passes.
    if (byte_size(*value) > max_bytes) {
        return fail(k_error_more_data);
    }
    return value;
}

// Creates the missing keys along the path. Here a failure set for the single value is checked
// before the one for the whole call, the reverse of reg_get_value.
uint32_t reg_set_value(RegRoot root, const std::string& subkey, const std::string& name,
                       const RegValue& value) {
    if (auto code = value_failure("RegSetKeyValueW", subkey, name)) {
        return *code;
    }
    return change_tree("RegSetKeyValueW", [&](Json& tree) {
        Json* key = find_key(tree, root, subkey, true);
        auto& values = (*key)["values"];
        // Replacing keeps the stored spelling and place: setting "path" where "Path" exists
        // changes its type and data, but the name stays "Path".
        if (Json* existing = find_named(values, name)) {
            *existing = value_to_json(existing->value("name", name), value);
        } else {
            values.push_back(value_to_json(name, value));
        }
        return k_error_success;
    });
}

// A missing key and a missing value give the same code, k_error_file_not_found.
uint32_t reg_delete_value(RegRoot root, const std::string& subkey, const std::string& name) {
    if (auto code = value_failure("RegDeleteValueW", subkey, name)) {
        return *code;
    }
    return change_tree("RegDeleteValueW", [&](Json& tree) {
        Json* key = find_key(tree, root, subkey, false);
        if (!key) {
            return k_error_file_not_found;
        }
        auto& values = (*key)["values"];
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (names_equal_ci(it->value("name", ""), name)) {
                // Erasing invalidates the iterator, so the loop has to be left at once.
                values.erase(it);
                return k_error_success;
            }
        }
        return k_error_file_not_found;
    });
}

// A key that already exists is left as it is and also reported as success.
uint32_t reg_create_key(RegRoot root, const std::string& subkey) {
    return change_tree("RegCreateKeyExW", [&](Json& tree) {
        find_key(tree, root, subkey, true);
        return k_error_success;
    });
}

namespace {

// Serves both deleting calls. With whole_tree everything below goes too; without it a key that has
// subkeys is refused, though its values are no obstacle.
uint32_t delete_key(Json& tree, RegRoot root, const std::string& subkey, bool whole_tree) {
    auto parts = split_path(subkey);
    Json* key = find_key(tree, root, subkey, false);
    if (!key) {
        return k_error_file_not_found;
    }
    // A root itself can't be removed. Deleting its whole tree only empties it, and the plain form
    // is denied even when the root is empty.
    if (parts.empty()) {
        if (!whole_tree) {
            return k_error_access_denied;
        }
        (*key)["keys"] = Json::array();
        (*key)["values"] = Json::array();
        return k_error_success;
    }
    if (!whole_tree && !(*key)["keys"].empty()) {
        return k_error_access_denied;
    }
    std::string parent_path;
    // Joins all parts but the last: A\B\C gives A\B\, whose trailing backslash split_path ignores.
    // A single part leaves the path empty, which is the root.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parent_path += parts[i] + "\\";
    }
    // Not null, because the key found above lies beneath this parent.
    Json* parent = find_key(tree, root, parent_path, false);
    auto& keys = (*parent)["keys"];
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (names_equal_ci(it->value("name", ""), parts.back())) {
            keys.erase(it);
            break;
        }
    }
    return k_error_success;
}

// The stored key an enumerating call walks; none, with the last error set, when the call is set
// to fail or the key does not exist.
std::optional<Json> key_to_enumerate(const char* call, RegRoot root, const std::string& subkey) {
    if (auto code = failure(call)) {
        sim::detail::set_last_error(*code);
        return std::nullopt;
    }
    // A private copy, since find_key may add a missing root to it. Enumerating a root nothing was
    // written to thus succeeds with empty lists, while reg_get_value finds no key there.
    auto tree = read_state(k_registry_file);
    Json* key = find_key(tree, root, subkey, false);
    if (!key) {
        sim::detail::set_last_error(k_error_file_not_found);
        return std::nullopt;
    }
    // The copy is about to be dropped, so the key is moved out of it instead of copying everything
    // below once more.
    return std::move(*key);
}

}  // namespace

uint32_t reg_delete_key(RegRoot root, const std::string& subkey) {
    return change_tree("RegDeleteKeyW",
                       [&](Json& tree) { return delete_key(tree, root, subkey, false); });
}

uint32_t reg_delete_tree(RegRoot root, const std::string& subkey) {
    return change_tree("RegDeleteTreeW",
                       [&](Json& tree) { return delete_key(tree, root, subkey, true); });
}

// Names of the direct children only, in stored order. A key without subkeys gives an empty list,
// which callers must tell apart from the missing result of a failure.
std::optional<std::vector<std::string>> reg_enum_subkeys(RegRoot root, const std::string& subkey) {
    auto key = key_to_enumerate("RegEnumKeyExW", root, subkey);
    if (!key) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& k : (*key)["keys"]) {
        names.push_back(k.value("name", ""));
    }
    return names;
}

// Expandable strings come back with their variables unexpanded and their type kept, unlike those
// from reg_get_value by default. The default value appears under an empty name.
std::optional<std::vector<std::pair<std::string, RegValue>>> reg_enum_values(
    RegRoot root, const std::string& subkey) {
    auto key = key_to_enumerate("RegEnumValueW", root, subkey);
    if (!key) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, RegValue>> out;
    for (const auto& v : (*key)["values"]) {
        if (auto value = value_from_json(v)) {
            out.emplace_back(v.value("name", ""), std::move(*value));
        }
    }
    return out;
}

namespace sim::detail {

// Builds a fresh tree from an object of key paths, each holding an object of values: {"HKCU\\X":
// {"Size": 5}} gives the key X with a REG_DWORD of 5. The first bad entry fills error and discards
// the whole tree.
std::optional<base::Json> registry_from_description(const base::Json& keys, std::string& error) {
    Json tree = Json::object();
    if (!keys.is_object()) {
        error = "\"registry\" must be an object of key paths";
        return std::nullopt;
    }
    for (const auto& [path, values] : keys.items()) {
        auto slash = path.find('\\');
        auto root = reg_root_from_name(path.substr(0, slash));
        if (!root) {
            error = "unknown registry root in \"" + path + "\"";
            return std::nullopt;
        }
        if (!values.is_object()) {
            error = "the values of \"" + path + "\" must be an object";
            return std::nullopt;
        }
        std::string subkey = slash == std::string::npos ? "" : path.substr(slash + 1);
        // The key is created even when its object of values is empty, which is how a description
        // can ask for a bare key.
        Json* key = find_key(tree, *root, subkey, true);
        for (const auto& [name, v] : values.items()) {
            std::optional<RegValue> value;
            // Strings and integers up to 4294967295 have a short form. Negative or larger integers
            // match no branch, so a REG_QWORD above that needs the object form with its type and
            // data.
            if (v.is_string()) {
                value = RegValue::sz(v.get<std::string>());
            } else if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
                       v.get<int64_t>() <= UINT32_MAX) {
                value = RegValue::dword(static_cast<uint32_t>(v.get<uint64_t>()));
            } else if (v.is_object()) {
                // A missing type becomes an empty name and missing data becomes null, and
                // value_from_json refuses both, so an incomplete object ends in the error below.
                value = value_from_json(
                    Json{{"type", v.value("type", "")}, {"data", v.value("data", Json())}});
            }
            if (!value) {
                error = "value \"" + name + "\" of \"" + path + "\" is not a registry value";
                return std::nullopt;
            }
            (*key)["values"].push_back(value_to_json(name, *value));
        }
    }
    return tree;
}

}  // namespace sim::detail
}  // namespace win
