// The record codec's messages, number rules and number texts, shared by every form.
#include <cmath>
#include <utility>

#include "base/codec.h"
#include "base/codec_internal.h"

namespace base::codec {
namespace internal {
namespace {

// Shortest round-trip digits of a float, as (digits, exponent of the first digit).

// The writers' form: a whole number keeps ".0", and magnitudes outside the plain window take an
// exponent without a plus sign (1e-7, 1.5e20).
template <class F>
std::string format_float(F v, int max_plain, int min_plain) {
    // JSON has no text for NaN or infinity, so both are written as null, without a sign.
    if (!std::isfinite(v)) {
        return "null";
    }
    std::string out;
    // signbit also sees the sign of negative zero, which v < 0 would miss, so -0.0 is written as
    // "-0.0". From here on v carries no sign.
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    // Zero has no significant digit to place, so it is written directly and the layout below can
    // count on a first digit other than 0.
    if (v == 0) {
        out += "0.0";
        return out;
    }
    char d[40];
    int n = 0;
    int x = 0;
    // The digits carry no terminator, so the appends below pass a count. For 12.5 this gives d =
    // "125", n = 3 and x = 1, hence k = -1 and kk = 2.
    shortest_digits(v, d, n, x);
    int k = x - (n - 1);  // value = digits * 10^k
    int kk = n + k;       // 10^(kk-1) <= value < 10^kk
    // A whole number: k zeros fill the places up to the point. 1500 has the digits "15" with k = 2
    // and kk = 4, and becomes "1500.0".
    if (k >= 0 && kk <= max_plain) {
        out.append(d, n);
        out.append(k, '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_plain) {
        // The point falls inside the digits, after the first kk of them: "125" with kk = 2 gives
        // "12.5".
        out.append(d, kk);
        out += '.';
        out.append(d + kk, n - kk);
    } else if (kk > min_plain && kk <= 0) {
        // Here -kk zeros stand between the point and the first digit: 0.00123 has the digits "123"
        // and kk = -2, so "0.", "00" and "123" are joined.
        out += "0.";
        out.append(-kk, '0');
        out.append(d, n);
    } else {
        // The exponent belongs to the first digit, hence kk - 1: 1.5e20 has the digits "15" and kk
        // = 21.
        out += d[0];
        if (n > 1) {
            out += '.';
            out.append(d + 1, n - 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

std::string found_text(const Found& f) {
    switch (f.type) {
        case Found::Null:
            return "null";
        case Found::Bool:
            return f.b ? "boolean `true`" : "boolean `false`";
        case Found::UInt:
            return "integer `" + std::to_string(f.u) + "`";
        case Found::Int:
            return "integer `" + std::to_string(f.i) + "`";
        case Found::Float:
            // Uses the message form rather than format_f64, so a non-finite number keeps its name
            // and a positive exponent shows its plus sign.
            return "floating point `" + found_float_text(f.d) + "`";
        case Found::Str: {
            std::string out = "string \"";
            append_debug_text(out, f.s);
            out += '"';
            return out;
        }
        case Found::Seq:
            return "sequence";
        case Found::Map:
            return "map";
        case Found::Bytes:
            return "byte array";
    }
    return "value";
}

// For a value of the wrong kind, as in "invalid type: null, expected f32". A number of an accepted
// kind that the member cannot hold goes to invalid_value instead.
std::string invalid_type(const Found& f, std::string_view expected) {
    std::string out = "invalid type: " + found_text(f) + ", expected ";
    out += expected;
    return out;
}

std::string invalid_value(const Found& f, std::string_view expected) {
    std::string out = "invalid value: " + found_text(f) + ", expected ";
    out += expected;
    return out;
}

std::string struct_name(const Table& t) {
    return "struct " + std::string(t.name);
}

// For a string, the result's s is a view into the text held by v, so the result must not outlive
// v.
Found found_of(const Json& v) {
    Found f;
    switch (v.type()) {
        case Json::value_t::null:
            f.type = Found::Null;
            break;
        case Json::value_t::boolean:
            f.type = Found::Bool;
            f.b = v.get<bool>();
            break;
        case Json::value_t::number_unsigned:
            f.type = Found::UInt;
            f.u = v.get<uint64_t>();
            break;
        case Json::value_t::number_integer: {
            int64_t i = v.get<int64_t>();
            // Signed storage does not mean a negative number. A 5 stored as signed becomes UInt,
            // just as the text reader reports it, so Int means below zero and number_to_u64 can
            // refuse it without looking at the value.
            if (i >= 0) {
                f.type = Found::UInt;
                f.u = static_cast<uint64_t>(i);
            } else {
                f.type = Found::Int;
                f.i = i;
            }
            break;
        }
        case Json::value_t::number_float:
            f.type = Found::Float;
            f.d = v.get<double>();
            break;
        case Json::value_t::string:
            f.type = Found::Str;
            f.s = v.get_ref<const std::string&>();
            break;
        case Json::value_t::array:
            f.type = Found::Seq;
            break;
        case Json::value_t::object:
            f.type = Found::Map;
            break;
        default:
            f.type = Found::Bytes;
            break;
    }
    return f;
}

namespace {

// u32, i32 and i64 take the same rule: an integer the type holds exactly.
template <class T>
bool number_to_int(const Found& f, T& out, std::string& err, std::string_view type) {
    // in_range compares by mathematical value, with no sign conversion on the way: 5000000000 is
    // refused for u32 and -1 is not mistaken for a large unsigned number. A Float is an invalid
    // type even when whole, such as 5.0. On refusal out keeps its old value.
    if (f.type == Found::UInt) {
        if (std::in_range<T>(f.u)) {
            out = static_cast<T>(f.u);
            return true;
        }
        err = invalid_value(f, type);
        return false;
    }
    if (f.type == Found::Int) {
        if (std::in_range<T>(f.i)) {
            out = static_cast<T>(f.i);
            return true;
        }
        err = invalid_value(f, type);
        return false;
    }
    err = invalid_type(f, type);
    return false;
}

}  // namespace

bool number_to_u32(const Found& f, uint32_t& out, std::string& err) {
    return number_to_int(f, out, err, "u32");
}

bool number_to_i32(const Found& f, int32_t& out, std::string& err) {
    return number_to_int(f, out, err, "i32");
}

bool number_to_i64(const Found& f, int64_t& out, std::string& err) {
    return number_to_int(f, out, err, "i64");
}

bool number_to_u64(const Found& f, uint64_t& out, std::string& err) {
    if (f.type == Found::UInt) {
        out = f.u;
        return true;
    }
    if (f.type == Found::Int) {
        err = invalid_value(f, "u64");
        return false;
    }
    err = invalid_type(f, "u64");
    return false;
}

namespace {

// f32 and f64 take the same rule; a float member must stay finite.
template <class F>
bool number_to_float(const Found& f, F& out, std::string& err, std::string_view type) {
    F v;
    // Integers are accepted for float members and rounded where the type has too few bits:
    // 16777217 becomes 16777216 as f32.
    if (f.type == Found::UInt) {
        v = static_cast<F>(f.u);
    } else if (f.type == Found::Int) {
        v = static_cast<F>(f.i);
    } else if (f.type == Found::Float) {
        v = static_cast<F>(f.d);
    } else {
        err = invalid_type(f, type);
        return false;
    }
    // Checked after the conversion, since narrowing can create the infinity: 1e39 is finite as a
    // double but not as f32, and is refused as an invalid value.
    if (!std::isfinite(v)) {
        err = invalid_value(f, type);
        return false;
    }
    out = v;
    return true;
}

}  // namespace

bool number_to_f32(const Found& f, float& out, std::string& err) {
    return number_to_float(f, out, err, "f32");
}

bool number_to_f64(const Found& f, double& out, std::string& err) {
    return number_to_float(f, out, err, "f64");
}

// The pointer m has no type of its own; f.kind decides what it is cast to, so it must point at the
// member that f describes. Kinds that are not optional count as present.
bool is_absent(const Field& f, const void* m) {
    if (f.kind == Kind::OptBool) {
        return !static_cast<const std::optional<bool>*>(m)->has_value();
    }
    if (f.kind == Kind::OptU32) {
        return !static_cast<const std::optional<uint32_t>*>(m)->has_value();
    }
    if (f.kind == Kind::OptStr) {
        return !static_cast<const std::optional<std::string>*>(m)->has_value();
    }
    if (f.kind == Kind::OptRecord) {
        return f.opt->get(m) == nullptr;
    }
    return false;
}

}  // namespace internal

std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

using namespace internal;

size_t field_id(const Table& table, std::string_view key) {
    // Callers must compare the result with fields.size() before using it as an index, because an
    // unknown key yields exactly that size. A linear scan is enough for tables of at most 64
    // members.
    for (size_t k = 0; k < table.fields.size(); ++k) {
        if (table.fields[k].key == key) {
            return k;
        }
    }
    return table.fields.size();
}

void append_debug_text(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    for (size_t k = 0; k < s.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) {
                        out += hex[c >> 4];
                    }
                    out += hex[c & 15];
                    out += '}';
                } else if (c == 0xc2 && k + 1 < s.size() &&
                           static_cast<unsigned char>(s[k + 1]) < 0xa0) {
                    // U+0080..U+009F, the C1 controls
                    unsigned cp = static_cast<unsigned char>(s[k + 1]);
                    out += "\\u{";
                    out += hex[cp >> 4];
                    out += hex[cp & 15];
                    out += '}';
                    ++k;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

std::string found_value_text(const Json& v) {
    return internal::found_text(internal::found_of(v));
}

std::string format_f32(float v) {
    // Plain notation covers 1e-6 up to, but not including, 1e13: 1e-6 has kk = -5 and is written
    // "0.000001", while 1e-7 has kk = -6 and takes the exponent form.
    return format_float(v, 13, -6);
}

std::string format_f64(double v) {
    // Plain notation covers 1e-5 up to, but not including, 1e16: 1e15 has kk = 16 and stays plain,
    // while 1e16 has kk = 17 and becomes "1e16".
    return format_float(v, 16, -5);
}

std::string found_float_text(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    std::string out;
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    if (v == 0) {
        return out + "0.0";
    }
    char d[40];
    int n = 0;
    int x = 0;
    shortest_digits(v, d, n, x);
    // v is positive by now, so one range test serves both signs. The same bounds apply to an f32
    // member, because messages show the double that was read.
    if (v >= 1e-5 && v < 1e16) {
        if (x >= 0) {
            // x + 1 digits belong before the point. 1500 has n = 2 and x = 3, so two zeros are
            // added; 12.5 has n = 3 and x = 1, so the other branch splits after two digits.
            if (n <= x + 1) {
                out.append(d, n);
                out.append(static_cast<size_t>(x + 1 - n), '0');
                out += ".0";
            } else {
                out.append(d, x + 1);
                out += '.';
                out.append(d + x + 1, n - x - 1);
            }
        } else {
            out += "0.";
            // With x = -3, as for 0.00123, two zeros precede the digits.
            out.append(static_cast<size_t>(-x - 1), '0');
            out.append(d, n);
        }
        return out;
    }
    out += d[0];
    if (n > 1) {
        out += '.';
        out.append(d + 1, n - 1);
    }
    out += 'e';
    // Both signs are written out, as in 1e+20 and 1e-7, unlike in format_float.
    out += x < 0 ? '-' : '+';
    out += std::to_string(x < 0 ? -x : x);
    return out;
}

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* start = p;
        // Runs that need no escape are copied in one piece. The cast matters where char is signed:
        // bytes of multi-byte UTF-8 would otherwise compare as negative and be taken for control
        // characters.
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) {
            ++p;
        }
        out.append(start, p);
        if (p == end) {
            break;
        }
        unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out += '"';
}

}  // namespace base::codec
