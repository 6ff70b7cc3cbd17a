#pragma once
// The strict record codec. A record type is described once by a table of its members (key,
// member, kind, default, optional form); that table drives every JSON form of the record:
// strict reading of files, decoding of values sent by pages, the backup value form and writing
// (compact or pretty, declaration order, shortest round-trip floats).
//
// A record type R opts in by declaring, in its own namespace, a function found by argument-
// dependent lookup:   const base::codec::Table& codec_table(const R*);
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace base::codec {

enum class Kind : uint8_t {
    Bool,
    Str,
    U32,
    I32,
    I64,
    U64,
    F32,
    F64,
    StrList,
    StrMap,
    F32List,
    I64List,
    Record,
    RecordList,
    OptRecord,
    OptBool,
    OptU32,
    OptStr,
};

// How an optional member that holds nothing is written.
enum class Absent : uint8_t { Omit, Null };

struct Table;

struct ListOps {
    size_t (*size)(const void* list);
    const void* (*at)(const void* list, size_t i);
    void* (*push)(void* list);
    void (*clear)(void* list);
    void (*reserve)(void* list, size_t n);
};

struct OptOps {
    const void* (*get)(const void* opt);  // nullptr when absent
    void* (*emplace)(void* opt);
    void (*reset)(void* opt);
};

struct Field {
    std::string_view key;
    Kind kind = Kind::Bool;
    void* (*member)(void* record) = nullptr;
    const Table* (*nested)() = nullptr;  // record kinds only
    const ListOps* list = nullptr;       // RecordList
    const OptOps* opt = nullptr;         // OptRecord
    Absent absent = Absent::Omit;
    // Decoders of parsed values leave this optional member absent when it is not given, instead
    // of taking it from the record default (the file reader takes the default).
    bool value_missing_is_absent = false;
};

struct Table {
    std::string_view name;  // the record's name in errors: "struct <name>"
    std::vector<Field> fields;
    std::function<void(void*)> reset;  // assigns the record's default
    bool all_required = false;         // every member must be given
    bool objects_only = false;         // the array form of the record is refused
};

// How a parsed value is decoded. Backups write a non-finite float as null, so their decoder reads
// null in a float member as that member's default.
enum class ValueMode : uint8_t { Page, Backup };

enum class Layout : uint8_t { Compact, Pretty };

// The readers' text for an object that gives a member twice, whatever the form it came in.
std::string duplicate_field(std::string_view key);

// ---- the engine (type-erased) ----

// Reads one whole JSON text holding the record: only whitespace may follow; nesting is limited to
// max_depth levels of objects and arrays. Errors carry " at line L column C".
Status read_text(std::string_view text, const Table& table, void* out, int max_depth = 128);
// Checks that the text holds one JSON value of any form and nothing but white space after it,
// with read_text's messages (" at line L column C") for what is wrong.
Status check_text(std::string_view text, int max_depth = 128);
// As read_text, for a whole text holding one JSON array of records.
Status read_list_text(std::string_view text, const Table& element, const ListOps& ops, void* out,
                      int max_depth = 128);
// As read_text, for a value of any member kind (used for lists of records).
Status decode_value(const Json& value, const Table& table, void* out, ValueMode mode);
void write_text(std::string& out, const Table& table, const void* record, Layout layout,
                int depth = 0);
// As write_text, for a JSON array of records.
void write_list_text(std::string& out, const Table& element, const ListOps& ops, const void* list,
                     Layout layout, int depth = 0);
Json encode_value(const Table& table, const void* record);

// Lists of records and of floats as stand-alone values.
Status decode_value_list(const Json& value, const Table& element, const ListOps& ops, void* out,
                         ValueMode mode);
Result<std::vector<float>> decode_f32_list_value(const Json& value);
Result<float> decode_f32_value(const Json& value);
// An object of string values, kept in ascending byte order of the keys.
Result<std::map<std::string, std::string>> decode_str_map_value(const Json& value);

// The key matcher of a record: the member's position in declaration order, or the number of
// members for any other key (exact, case-sensitive).
size_t field_id(const Table& table, std::string_view key);

// Number and string texts of the writers and of the decoders' messages.
std::string format_f32(float v);   // shortest text reading back as the same f32; "8.0", "1e-7"
std::string format_f64(double v);  // the same for f64
void append_json_string(std::string& out, std::string_view s);
std::string found_float_text(double v);  // the "floating point `x`" form of error messages
// The debug form of a text inside error messages: quotes and backslashes escaped, \t \r \n \0
// by name and every other control character (C0, DEL and the C1 range U+0080..U+009F) as \u{..}.
void append_debug_text(std::string& out, std::string_view s);
// The form of a parsed value in error messages: "string \"x\"", "integer `5`", "map", ...
std::string found_value_text(const Json& v);

// ---- building tables ----

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
    using elem = T;
};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using elem = T;
};

template <class C, class M>
C class_of(M C::*);
template <class C, class M>
M member_of(M C::*);

template <class T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, bool>) {
        return Kind::Bool;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Kind::Str;
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return Kind::U32;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return Kind::I32;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return Kind::I64;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return Kind::U64;
    } else if constexpr (std::is_same_v<T, float>) {
        return Kind::F32;
    } else if constexpr (std::is_same_v<T, double>) {
        return Kind::F64;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return Kind::StrList;
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        return Kind::StrMap;
    } else if constexpr (std::is_same_v<T, std::vector<float>>) {
        return Kind::F32List;
    } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
        return Kind::I64List;
    } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
        return Kind::OptBool;
    } else if constexpr (std::is_same_v<T, std::optional<uint32_t>>) {
        return Kind::OptU32;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return Kind::OptStr;
    } else if constexpr (is_vector<T>::value) {
        return Kind::RecordList;
    } else if constexpr (is_optional<T>::value) {
        return Kind::OptRecord;
    } else {
        static_assert(std::is_class_v<T>, "unsupported member type");
        return Kind::Record;
    }
}

template <class R>
const Table* table_ptr() {
    return &codec_table(static_cast<const R*>(nullptr));
}

template <class E>
const ListOps& list_ops() {
    using V = std::vector<E>;
    static const ListOps ops{
        [](const void* l) { return static_cast<const V*>(l)->size(); },
        [](const void* l, size_t i) -> const void* { return &(*static_cast<const V*>(l))[i]; },
        [](void* l) -> void* { return &static_cast<V*>(l)->emplace_back(); },
        [](void* l) { static_cast<V*>(l)->clear(); },
        [](void* l, size_t n) { static_cast<V*>(l)->reserve(n); },
    };
    return ops;
}

template <class E>
const OptOps& opt_ops() {
    using O = std::optional<E>;
    static const OptOps ops{
        [](const void* o) -> const void* {
            const O& v = *static_cast<const O*>(o);
            return v ? &*v : nullptr;
        },
        [](void* o) -> void* { return &static_cast<O*>(o)->emplace(); },
        [](void* o) { static_cast<O*>(o)->reset(); },
    };
    return ops;
}

}  // namespace detail

struct FieldOptions {
    Absent absent = Absent::Omit;
    bool value_missing_is_absent = false;
};

// One member row: field<&Theme::name>("name").
template <auto M>
Field field(std::string_view key, FieldOptions options = {}) {
    using C = decltype(detail::class_of(M));
    using T = decltype(detail::member_of(M));
    Field f;
    f.key = key;
    f.kind = detail::kind_of<T>();
    f.member = [](void* r) -> void* { return &(static_cast<C*>(r)->*M); };
    f.absent = options.absent;
    f.value_missing_is_absent = options.value_missing_is_absent;
    if constexpr (detail::kind_of<T>() == Kind::Record) {
        f.nested = &detail::table_ptr<T>;
    } else if constexpr (detail::kind_of<T>() == Kind::RecordList) {
        using E = typename detail::is_vector<T>::elem;
        f.nested = &detail::table_ptr<E>;
        f.list = &detail::list_ops<E>();
    } else if constexpr (detail::kind_of<T>() == Kind::OptRecord) {
        using E = typename detail::is_optional<T>::elem;
        f.nested = &detail::table_ptr<E>;
        f.opt = &detail::opt_ops<E>();
    }
    return f;
}

// The table of R; make_default gives R's default record.
struct TableOptions {
    bool all_required = false;
    bool objects_only = false;
};

template <class R>
Table table(std::string_view name, R (*make_default)(), std::vector<Field> fields,
            TableOptions options = {}) {
    // The readers track the members seen in one 64-bit mask.
    if (fields.size() > 64) {
        throw std::length_error("a record table holds at most 64 members");
    }
    Table t;
    t.name = name;
    t.fields = std::move(fields);
    t.reset = [make_default](void* p) { *static_cast<R*>(p) = make_default(); };
    t.all_required = options.all_required;
    t.objects_only = options.objects_only;
    return t;
}

// ---- typed entry points ----

template <class R>
const Table& table_of() {
    return *detail::table_ptr<R>();
}

template <class R>
Result<R> read_text(std::string_view text, int max_depth = 128) {
    R r{};
    Status s = read_text(text, table_of<R>(), &r, max_depth);
    if (!s) {
        return err(s.error());
    }
    return r;
}

template <class R>
Result<std::vector<R>> read_list_text(std::string_view text, int max_depth = 128) {
    std::vector<R> out;
    Status s = read_list_text(text, table_of<R>(), detail::list_ops<R>(), &out, max_depth);
    if (!s) {
        return err(s.error());
    }
    return out;
}

template <class R>
Result<R> decode_value(const Json& value, ValueMode mode = ValueMode::Page) {
    R r{};
    Status s = decode_value(value, table_of<R>(), &r, mode);
    if (!s) {
        return err(s.error());
    }
    return r;
}

template <class R>
Result<std::vector<R>> decode_value_list(const Json& value, ValueMode mode = ValueMode::Page) {
    std::vector<R> out;
    Status s = decode_value_list(value, table_of<R>(), detail::list_ops<R>(), &out, mode);
    if (!s) {
        return err(s.error());
    }
    return out;
}

template <class R>
std::string write_text(const R& r, Layout layout) {
    std::string out;
    out.reserve(128);
    write_text(out, table_of<R>(), &r, layout);
    return out;
}

template <class R>
std::string write_list_text(const std::vector<R>& list, Layout layout) {
    std::string out;
    out.reserve(2 + 128 * list.size());
    write_list_text(out, table_of<R>(), detail::list_ops<R>(), &list, layout);
    return out;
}

template <class R>
Json encode_value(const R& r) {
    return encode_value(table_of<R>(), &r);
}

}  // namespace base::codec
