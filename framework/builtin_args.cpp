// The arguments of the built-in functions: their text's nesting checked against the strict
// readers' limit, then read with the strict reader and checked by their row before any handler
// runs, so the handlers' accessors cannot fail on page input.
#include <stdexcept>

#include "base/codec.h"
#include "base/nesting.h"
#include "framework/app.h"

namespace fw {
namespace {

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// The reason the value of one argument is refused, or nothing.
std::optional<std::string> check_filters(const base::Json& list) {
    if (!list.is_array()) {
        return "\"filters\" must be a list";
    }
    for (const auto& f : list) {
        const base::Json* name = base::find_member(f, "name");
        const base::Json* extensions = base::find_member(f, "extensions");
        if (!name || !name->is_string() || !extensions || !extensions->is_array()) {
            return "each filter needs a name and a list of extensions";
        }
        for (const auto& e : *extensions) {
            if (!e.is_string()) {
                return "each extension must be a text";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_arg(const BuiltinArg& spec, const base::Json* v) {
    switch (spec.kind) {
        case BuiltinArgKind::Text:
            if (v && !v->is_string()) {
                return quoted(spec.key) + " must be a text";
            }
            return std::nullopt;
        case BuiltinArgKind::Flag:
            if (v && !v->is_null() && !v->is_boolean()) {
                return quoted(spec.key) + " must be true or false";
            }
            return std::nullopt;
        case BuiltinArgKind::Number:
            if (!v || !v->is_number()) {
                return quoted(spec.key) + " must be a number";
            }
            return std::nullopt;
        case BuiltinArgKind::EventName:
            if (!v || !v->is_string() || !valid_label(v->get_ref<const std::string&>())) {
                return quoted(spec.key) + " must be a valid event name";
            }
            return std::nullopt;
        case BuiltinArgKind::Filters:
            return v ? check_filters(*v) : std::nullopt;
        case BuiltinArgKind::Any:
            return std::nullopt;
    }
    return std::nullopt;
}

// The page's arguments, or the reason they are refused.
base::Result<base::Json> parse_args(std::string_view text) {
    if (text.empty()) {
        return base::Json();
    }
    // Its nesting was checked already; a key given twice is refused as every reader refuses it.
    std::optional<base::RepeatedKey> repeated;
    if (auto parsed = base::parse_json_unrepeated(text, repeated)) {
        return std::move(*parsed);
    }
    if (repeated) {
        return base::err(base::codec::duplicate_field(repeated->key));
    }
    return base::err("the arguments are not JSON");
}

}  // namespace

bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > 128) {
        return false;
    }
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::span<const BuiltinArg> Builtin::args() const {
    size_t n = 0;
    while (n < arg_slots.size() && !arg_slots[n].key.empty()) {
        ++n;
    }
    return {arg_slots.data(), n};
}

base::Result<base::Json> read_builtin_args(const Builtin& row, std::string_view text) {
    // Deeper arguments are refused where they enter, by every row alike: every later step
    // (copying, writing, comparing a value) recurses once per level.
    if (!base::check_nesting(text)) {
        return base::err("the arguments nest deeper than " + std::to_string(base::k_max_nesting) +
                         " levels");
    }
    // A row without arguments ignores whatever else the page sent, unparsed.
    if (row.args().empty()) {
        return base::Json();
    }
    auto body = parse_args(text);
    if (!body.ok()) {
        return body;
    }
    for (const BuiltinArg& spec : row.args()) {
        if (auto why = check_arg(spec, base::find_member(body.value(), spec.key))) {
            return base::err(std::move(*why));
        }
    }
    return body;
}

// ---- BuiltinArgs

std::string BuiltinArgs::text(std::string_view key) const {
    const base::Json* v = base::find_member(body_, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool BuiltinArgs::flag(std::string_view key) const {
    const base::Json* v = base::find_member(body_, key);
    return v && v->is_boolean() && v->get<bool>();
}

double BuiltinArgs::number(std::string_view key) const {
    const base::Json* v = base::find_member(body_, key);
    if (!v || !v->is_number()) {
        throw std::logic_error("argument `" + std::string(key) + "` read as the wrong kind");
    }
    return v->get<double>();
}

const base::Json& BuiltinArgs::value(std::string_view key) const {
    static const base::Json k_null;
    const base::Json* v = base::find_member(body_, key);
    return v ? *v : k_null;
}

}  // namespace fw
