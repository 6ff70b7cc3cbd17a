// Decoding of a call's named arguments, in the wording of the JSON reader the pages' authors see
// in every other refusal ("invalid type: string \"yes\", expected a boolean").
#include <limits>
#include <stdexcept>

#include "base/codec.h"
#include "base/nesting.h"
#include "framework/commands/commands.h"

namespace fw::commands {
namespace {

// For a value of the wrong JSON type; invalid_value below is for a right type outside its limits.
// For an i32, a text gives the first and 2147483648 the second.
std::string invalid_type(const base::Json& v, std::string_view expected) {
    return "invalid type: " + base::codec::found_value_text(v) + ", expected " +
           std::string(expected);
}

std::string invalid_value(const base::Json& v, std::string_view expected) {
    return "invalid value: " + base::codec::found_value_text(v) + ", expected " +
           std::string(expected);
}

// An integer of the range [lo, hi], named `type` in refusals.
bool check_integer(const base::Json& v, int64_t lo, uint64_t hi, std::string_view type,
                   std::string& error) {
    // Must be tested first, because is_number_integer() is true for unsigned numbers as well. The
    // parser stores non-negative integers as unsigned; lo is not compared here, since no caller
    // passes one above zero.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() <= hi) {
            return true;
        }
        error = invalid_value(v, type);
        return false;
    }
    if (v.is_number_integer()) {
        const int64_t n = v.get<int64_t>();
        // The cast is made after negatives are ruled out; otherwise -1 would turn into
        // 18446744073709551615. For a u32, -1 already fails against lo = 0.
        if (n >= lo && (n < 0 || static_cast<uint64_t>(n) <= hi)) {
            return true;
        }
        error = invalid_value(v, type);
        return false;
    }
    // Numbers written with a fraction or exponent land here, even whole ones: 1.0 is refused as
    // the wrong type for an integer.
    error = invalid_type(v, type);
    return false;
}

// Looks at the outer shape alone, and a list passes as well as an object. The name serves the
// refusal text; the members are left to whoever reads the record.
bool check_record(const base::Json& v, std::string_view name, std::string& error) {
    if (v.is_object() || v.is_array()) {
        return true;
    }
    error = invalid_type(v, "struct " + std::string(name));
    return false;
}

// Every number within the f32 range, rounded to the nearest f32; beyond it the value would turn
// infinite, so it is refused.
bool check_f32(const base::Json& v, std::string& error) {
    // The decoded number is dropped, as this is just a check; Args::opt_f32 decodes the stored
    // value again when a command asks for it.
    auto f = base::codec::decode_f32_value(v);
    if (!f) {
        error = f.error();
        return false;
    }
    return true;
}

// Expects a value that is present; absence is settled in decode_args. The error is written when
// the result is false and left alone otherwise.
bool check_value(const ArgSpec& spec, const base::Json& v, std::string& error) {
    switch (spec.kind) {
        case Kind::Bool:
            if (v.is_boolean()) {
                return true;
            }
            error = invalid_type(v, "a boolean");
            return false;
        case Kind::Str:
            if (v.is_string()) {
                return true;
            }
            error = invalid_type(v, "a string");
            return false;
        case Kind::Path:
            if (!v.is_string()) {
                error = invalid_type(v, "a string");
                return false;
            }
            // The system ends a path at a NUL, so the rest of it would pass every check made on
            // the whole text and then name another file.
            if (v.get_ref<const std::string&>().find('\0') != std::string::npos) {
                error = "the path holds a NUL character";
                return false;
            }
            return true;
        case Kind::I32:
            return check_integer(v, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max(), "i32", error);
        case Kind::U32:
            return check_integer(v, 0, std::numeric_limits<uint32_t>::max(), "u32", error);
        case Kind::I64:
            // 9223372036854775808, one above the maximum, is parsed as unsigned and refused by the
            // hi comparison.
            return check_integer(v, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max(), "i64", error);
        case Kind::U64:
            return check_integer(v, 0, std::numeric_limits<uint64_t>::max(), "u64", error);
        case Kind::F32:
            return check_f32(v, error);
        case Kind::F64:
            // Integers are accepted too, since number() converts them to double.
            if (v.is_number()) {
                return true;
            }
            error = invalid_type(v, "f64");
            return false;
        case Kind::StrList:
        case Kind::F32List:
        case Kind::I32List:
        case Kind::RecordList: {
            if (!v.is_array()) {
                error = invalid_type(v, "a sequence");
                return false;
            }
            // Copying the whole specification carries the record name over to the elements, so a
            // refusal inside a RecordList can still name the struct.
            ArgSpec element = spec;
            // The last arm takes whatever is left, so a new list kind needs its own arm here or
            // its elements will be checked as records.
            element.kind = spec.kind == Kind::StrList   ? Kind::Str
                           : spec.kind == Kind::F32List ? Kind::F32
                           : spec.kind == Kind::I32List ? Kind::I32
                                                        : Kind::Record;
            // The first bad element decides, and its index is not reported. An empty list passes.
            for (const auto& e : v) {
                if (!check_value(element, e, error)) {
                    return false;
                }
            }
            return true;
        }
        case Kind::StrMap:
            if (!v.is_object()) {
                error = invalid_type(v, "a map");
                return false;
            }
            // The keys are free; a value that is not a string, null included, refuses the whole
            // map.
            for (const auto& [k, e] : v.items()) {
                if (!e.is_string()) {
                    error = invalid_type(e, "a string");
                    return false;
                }
            }
            return true;
        case Kind::Record:
            return check_record(v, spec.record, error);
        case Kind::Value:
            return true;
    }
    return true;
}

// Reached when a command reads a key with an accessor that does not fit its declaration, so it
// reports an error in the program through an exception rather than a refusal to the page. As it
// does not return, the accessors may use the value right after their test.
[[noreturn]] void misuse(std::string_view key) {
    throw std::logic_error("argument `" + std::string(key) + "` read as the wrong kind");
}

}  // namespace

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// Gives, for example, "invalid args `count` for command `list`: " followed by the reason.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += reason;
    return out;
}

base::Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                               std::string_view args_json) {
    // What a page sends for a call without arguments, and all a row without arguments reads.
    if (specs.empty() && (args_json.empty() || args_json == "{}")) {
        // A shortcut for these two exact texts. Something like "{ }" takes the full path below and
        // ends with the same empty Args.
        return Args{};
    }
    // Before any reading, for every row: a value nested deeper than the limit would be copied,
    // compared or written one stack frame per level by whatever holds it.
    if (auto nesting = base::check_nesting(args_json); !nesting) {
        return base::err("invalid args for command `" + std::string(command) +
                         "`: " + nesting.error());
    }
    // A key given twice is refused, as the readers of files and records refuse it: folding it to
    // one value would act on a value the page may never have meant.
    std::optional<base::RepeatedKey> repeated;
    // Empty text is not valid JSON, so it is not handed to the parser. It is treated like an
    // object without keys: required arguments are then reported as missing, not the text as
    // malformed.
    auto parsed =
        args_json.empty() ? std::nullopt : base::parse_json_unrepeated(args_json, repeated);
    // Tested before the validity of the whole, so the refusal names the repeated key instead of
    // calling the text invalid JSON.
    if (repeated) {
        const std::string reason = base::codec::duplicate_field(repeated->key);
        // With no outer key there is no argument to blame, so the refusal names the command alone;
        // otherwise the outer key is reported as the argument at fault.
        if (repeated->outer.empty()) {
            return base::err("invalid args for command `" + std::string(command) + "`: " + reason);
        }
        return base::err(invalid_args_text(command, repeated->outer, reason));
    }
    if (!args_json.empty() && !parsed) {
        return base::err("invalid args for command `" + std::string(command) +
                         "`: the arguments are not valid JSON");
    }
    // Placed after the parsing on purpose of the rules above: a command without arguments still
    // refuses malformed text or repeated keys, then discards what was sent.
    if (specs.empty()) {
        return Args{};
    }
    // A body that is not an object holds no keys: required ones are missing, optional ones absent.
    base::Json body = parsed && parsed->is_object() ? std::move(*parsed) : base::Json::object();
    // Checked in the order of the declarations, and the first failure is the one reported. Keys
    // without a declaration are not looked at and do not cause a refusal.
    for (const ArgSpec& spec : specs) {
        auto it = body.find(spec.key);
        // Null counts as absent for an optional argument alone. For a required one it goes on to
        // check_value, where the Value kind accepts it and the others refuse it as a wrong type.
        const bool given = it != body.end() && !(spec.optional && it->is_null());
        if (!given) {
            if (spec.optional) {
                continue;
            }
            return base::err(invalid_args_text(command, spec.key,
                                               "command " + std::string(command) +
                                                   " missing required key " +
                                                   std::string(spec.key)));
        }
        std::string error;
        if (!check_value(spec, *it, error)) {
            return base::err(invalid_args_text(command, spec.key, error));
        }
    }
    // The body moves over whole, so undeclared keys and the nulls of optional arguments are still
    // in it; find() reads those nulls as absent.
    return Args{std::move(body)};
}

// ---- Args

const base::Json* Args::find(std::string_view key) const {
    if (!body_.is_object()) {
        return nullptr;
    }
    auto it = body_.find(key);
    // Null and a missing key look the same to the accessors built on this. A required Value that
    // was sent as null therefore also gives no pointer here, and value() turns it back into null.
    if (it == body_.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The pattern of the required accessors: read through the optional form and treat absence as
// misuse. Calling one for an optional argument throws when the page leaves it out, so use the opt_
// form there.
bool Args::boolean(std::string_view key) const {
    auto v = opt_boolean(key);
    if (!v) {
        misuse(key);
    }
    return *v;
}

std::optional<bool> Args::opt_boolean(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        misuse(key);
    }
    return v->get<bool>();
}

// Serves both Str and Path arguments, as both are stored as JSON strings.
std::string Args::text(std::string_view key) const {
    auto v = opt_text(key);
    if (!v) {
        misuse(key);
    }
    return std::move(*v);
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        misuse(key);
    }
    return v->get<std::string>();
}

int64_t Args::integer(std::string_view key) const {
    auto v = opt_integer(key);
    if (!v) {
        misuse(key);
    }
    return *v;
}

std::optional<int64_t> Args::opt_integer(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    // Signed storage, which the parser uses for negative numbers, is returned as it is. Unsigned
    // numbers also answer true to is_number_integer(), so they are excluded here and compared with
    // the int64_t maximum below.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        return v->get<int64_t>();
    }
    if (v->is_number_unsigned() &&
        v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<int64_t>(v->get<uint64_t>());
    }
    // What remains is an unsigned number above 9223372036854775807 or a value that is no integer.
    // A U64 argument can hold the former, so read it with unsigned_integer().
    misuse(key);
}

uint64_t Args::unsigned_integer(std::string_view key) const {
    auto v = opt_unsigned_integer(key);
    if (!v) {
        misuse(key);
    }
    return *v;
}

std::optional<uint64_t> Args::opt_unsigned_integer(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number_unsigned()) {
        return v->get<uint64_t>();
    }
    // Covers a non-negative number that happens to be stored as signed; a negative one falls
    // through to misuse.
    if (v->is_number_integer() && v->get<int64_t>() >= 0) {
        return static_cast<uint64_t>(v->get<int64_t>());
    }
    misuse(key);
}

double Args::number(std::string_view key) const {
    auto v = opt_number(key);
    if (!v) {
        misuse(key);
    }
    return *v;
}

std::optional<double> Args::opt_number(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        misuse(key);
    }
    // Large integers lose precision beyond 2^53: 9007199254740993 reads as 9007199254740992. Use
    // the integer accessors where the exact value matters.
    return v->get<double>();
}

float Args::f32(std::string_view key) const {
    auto v = opt_f32(key);
    if (!v) {
        misuse(key);
    }
    return *v;
}

std::optional<float> Args::opt_f32(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        return std::nullopt;
    }
    // The same decoder as in check_f32, so an argument declared F32 cannot fail here after
    // decode_args accepted it.
    auto f = base::codec::decode_f32_value(*v);
    if (!f) {
        misuse(key);
    }
    return *f;
}

// There is no optional form, so an absent list is misuse; an empty list that was sent is a value
// like another.
std::vector<float> Args::f32_list(std::string_view key) const {
    const base::Json* v = find(key);
    if (!v) {
        misuse(key);
    }
    auto list = base::codec::decode_f32_list_value(*v);
    if (!list) {
        misuse(key);
    }
    return std::move(*list);
}

// The reference points into this Args, or to the shared static null, so it must not be kept longer
// than the Args. Unlike the typed accessors it does not throw on absence.
const base::Json& Args::value(std::string_view key) const {
    static const base::Json k_null;
    const base::Json* v = find(key);
    return v ? *v : k_null;
}

}  // namespace fw::commands
