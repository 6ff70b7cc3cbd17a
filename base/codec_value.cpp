// Decoding parsed values and the backup value form. Objects are walked in their stored order
// (ascending bytes of the keys), so of two bad members the one whose key sorts first is reported.
#include <cmath>

#include "base/codec.h"
#include "base/codec_internal.h"

namespace base::codec {
namespace {

using namespace internal;

// Walks a parsed Json tree and writes into caller memory through untyped pointers, steered by
// Field and Table descriptions. Scalars are handled in value(), nested records go from value() to
// record() or record_list() and back, so depth follows the table nesting. Each step returns false
// at the first problem and callers pass that straight up, which leaves the output partly written.
class ValueDecoder {
  public:
    explicit ValueDecoder(ValueMode mode) : mode_(mode) {}
    std::string error;

    // Returning false lets a check end with a single return statement; callers hand the false on
    // without touching the message, so the text from the deepest failure survives.
    bool fail(std::string msg) {
        error = std::move(msg);
        return false;
    }

    // In Backup mode a null leaves out untouched: a record member keeps what the table's reset
    // gave it, and a list element keeps the 0.0 it started with. This pairs with float_value,
    // which writes NaN and infinities as null, so those do not survive a round trip.
    bool f32(const Json& v, float& out) {
        if (v.is_null() && mode_ == ValueMode::Backup) {
            return true;  // the member keeps its default
        }
        return number_to_f32(found_of(v), out, error);
    }

    // The member pointer must refer to exactly the type that the kind implies, because the casts
    // below are unchecked.
    bool value(const Json& v, const Field& f, void* m) {
        switch (f.kind) {
            case Kind::Bool:
                if (!v.is_boolean()) {
                    return fail(invalid_type(found_of(v), "a boolean"));
                }
                *static_cast<bool*>(m) = v.get<bool>();
                return true;
            case Kind::Str:
                if (!v.is_string()) {
                    return fail(invalid_type(found_of(v), "a string"));
                }
                *static_cast<std::string*>(m) = v.get_ref<const std::string&>();
                return true;
            case Kind::U32:
                return number_to_u32(found_of(v), *static_cast<uint32_t*>(m), error);
            case Kind::I32:
                return number_to_i32(found_of(v), *static_cast<int32_t*>(m), error);
            case Kind::I64:
                return number_to_i64(found_of(v), *static_cast<int64_t*>(m), error);
            case Kind::U64:
                return number_to_u64(found_of(v), *static_cast<uint64_t*>(m), error);
            case Kind::F32:
                return f32(v, *static_cast<float*>(m));
            case Kind::F64:
                // Same null rule as f32(); in the other mode a null goes on to the number
                // conversion like any other value.
                if (v.is_null() && mode_ == ValueMode::Backup) {
                    return true;
                }
                return number_to_f64(found_of(v), *static_cast<double*>(m), error);
            case Kind::StrList: {
                if (!v.is_array()) {
                    return fail(invalid_type(found_of(v), "a sequence"));
                }
                auto& list = *static_cast<std::vector<std::string>*>(m);
                // Drops defaults that the record reset may have put here, so the result holds
                // document elements only. If a later element is bad, the earlier ones stay in the
                // list.
                list.clear();
                list.reserve(v.size());
                for (const Json& e : v) {
                    if (!e.is_string()) {
                        return fail(invalid_type(found_of(e), "a string"));
                    }
                    list.push_back(e.get_ref<const std::string&>());
                }
                return true;
            }
            case Kind::F32List:
                return f32_list(v, *static_cast<std::vector<float>*>(m));
            case Kind::I64List: {
                if (!v.is_array()) {
                    return fail(invalid_type(found_of(v), "a sequence"));
                }
                auto& list = *static_cast<std::vector<int64_t>*>(m);
                list.clear();
                list.reserve(reserve_count(v.size(), sizeof(int64_t)));
                for (const Json& e : v) {
                    int64_t x = 0;
                    if (!number_to_i64(found_of(e), x, error)) {
                        return false;
                    }
                    list.push_back(x);
                }
                return true;
            }
            case Kind::StrMap: {
                if (!v.is_object()) {
                    return fail(invalid_type(found_of(v), "a map"));
                }
                auto& map = *static_cast<std::map<std::string, std::string>*>(m);
                map.clear();
                for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
                    if (!e.is_string()) {
                        return fail(invalid_type(found_of(e), "a string"));
                    }
                    // The source object is walked in ascending key order, which is also the map's
                    // order, so each new key belongs at the end and the hint saves a tree search
                    // per insert.
                    map.emplace_hint(map.end(), k, e.get_ref<const std::string&>());
                }
                return true;
            }
            case Kind::Record:
                return record(v, *f.nested(), m);
            case Kind::RecordList:
                return record_list(v, *f.nested(), *f.list, m);
            case Kind::OptRecord:
                // Null means no value. Otherwise the inner record is created first and filled in
                // place, so a failure inside it leaves the optional holding a half-decoded record.
                if (v.is_null()) {
                    f.opt->reset(m);
                    return true;
                }
                return record(v, *f.nested(), f.opt->emplace(m));
            case Kind::OptBool: {
                auto& o = *static_cast<std::optional<bool>*>(m);
                if (v.is_null()) {
                    o.reset();
                    return true;
                }
                if (!v.is_boolean()) {
                    return fail(invalid_type(found_of(v), "a boolean"));
                }
                o = v.get<bool>();
                return true;
            }
            case Kind::OptU32: {
                auto& o = *static_cast<std::optional<uint32_t>*>(m);
                if (v.is_null()) {
                    o.reset();
                    return true;
                }
                // Decoding into a local first means the optional is assigned only after the number
                // was accepted; on failure it keeps its earlier content.
                uint32_t x = 0;
                if (!number_to_u32(found_of(v), x, error)) {
                    return false;
                }
                o = x;
                return true;
            }
            case Kind::OptStr: {
                auto& o = *static_cast<std::optional<std::string>*>(m);
                if (v.is_null()) {
                    o.reset();
                    return true;
                }
                if (!v.is_string()) {
                    return fail(invalid_type(found_of(v), "a string"));
                }
                o = v.get_ref<const std::string&>();
                return true;
            }
        }
        // Every case above returns, so only a kind without a case gets here.
        return false;
    }

    // Room is reserved for at most 1 MiB of elements up front; an array's length is not trusted.
    static size_t reserve_count(size_t n, size_t elem_size) {
        // For floats the cap is 1048576 / 4 = 262144 elements, for int64_t 131072. It limits only
        // the reservation: a list of 300000 floats reserves 262144 and grows for the rest. An
        // element size of 0 counts as 1 to avoid dividing by zero.
        size_t cap = (size_t{1} << 20) / (elem_size ? elem_size : 1);
        return n < cap ? n : cap;
    }

    bool f32_list(const Json& v, std::vector<float>& out) {
        if (!v.is_array()) {
            return fail(invalid_type(found_of(v), "a sequence"));
        }
        out.clear();
        out.reserve(reserve_count(v.size(), sizeof(float)));
        for (const Json& e : v) {
            // Starts afresh for each element, so a null accepted in Backup mode adds 0.0 rather
            // than the previous number, and later elements keep their positions.
            float x = 0.0f;
            if (!f32(e, x)) {
                return false;
            }
            out.push_back(x);
        }
        return true;
    }

    bool record_list(const Json& v, const Table& t, const ListOps& ops, void* m) {
        if (!v.is_array()) {
            return fail(invalid_type(found_of(v), "a sequence"));
        }
        ops.clear(m);
        // With 256 given as the element size, at most 1048576 / 256 = 4096 records are reserved up
        // front.
        ops.reserve(m, reserve_count(v.size(), 256));
        for (const Json& e : v) {
            // The pointer from push is used only until this one record is decoded, so a later push
            // may move the elements.
            if (!record(e, t, ops.push(m))) {
                return false;
            }
        }
        return true;
    }

    // Accepts an object, matched by key, or an array, matched by table position unless the table
    // is objects_only. Both forms reset the record first, so members the document leaves out hold
    // defaults and not leftovers from earlier use.
    bool record(const Json& v, const Table& t, void* rec) {
        if (v.is_object()) {
            t.reset(rec);
            // One bit per field index, so a table decoded from an object can have at most 64
            // fields; a larger index would make the shifts below undefined.
            uint64_t seen = 0;
            for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
                size_t idx = field_id(t, k);
                // field_id gives the field count for a key it does not know. Such members are
                // skipped without looking at their value.
                if (idx == t.fields.size()) {
                    continue;
                }
                // An object holds each key once, so this triggers when field_id maps two different
                // keys to the same field. The key reported is the one that sorts later.
                if (seen & (uint64_t{1} << idx)) {
                    return fail(duplicate_field(k));
                }
                seen |= uint64_t{1} << idx;
                const Field& f = t.fields[idx];
                if (!value(e, f, f.member(rec))) {
                    return false;
                }
            }
            // Runs after all present members were decoded, so a bad value is reported before a
            // missing field. Missing fields are checked in table order: with fields a, b, c and
            // only b present, seen is binary 010 and the error names a.
            for (size_t k = 0; k < t.fields.size(); ++k) {
                if (seen & (uint64_t{1} << k)) {
                    continue;
                }
                if (t.all_required) {
                    return fail("missing field `" + std::string(t.fields[k].key) + "`");
                }
                clear_if_absent(t.fields[k], rec);
            }
            return true;
        }
        if (v.is_array() && !t.objects_only) {
            t.reset(rec);
            size_t n = v.size();
            // Only elements that have a field are decoded, and the length checks come afterwards.
            // With 3 fields and 5 elements, the first 3 are decoded, and a bad one among them is
            // reported instead of the length.
            size_t take = n < t.fields.size() ? n : t.fields.size();
            for (size_t k = 0; k < take; ++k) {
                const Field& f = t.fields[k];
                if (!value(v[k], f, f.member(rec))) {
                    return false;
                }
            }
            if (t.all_required && n < t.fields.size()) {
                return fail("invalid length " + std::to_string(n) + ", expected struct " +
                            std::string(t.name) + " with " + std::to_string(t.fields.size()) +
                            " elements");
            }
            if (n > t.fields.size()) {
                return fail("invalid length " + std::to_string(n) +
                            ", expected fewer elements in array");
            }
            // Fields past the end of a short array are treated like keys missing from an object.
            for (size_t k = take; k < t.fields.size(); ++k) {
                clear_if_absent(t.fields[k], rec);
            }
            return true;
        }
        return fail(invalid_type(found_of(v), struct_name(t)));
    }

  private:
    // For flagged fields, being left out means empty even if the reset supplied a value. Unflagged
    // fields, and kinds that are not optional, keep the reset value.
    static void clear_if_absent(const Field& f, void* rec) {
        if (!f.value_missing_is_absent) {
            return;
        }
        void* m = f.member(rec);
        if (f.kind == Kind::OptBool) {
            static_cast<std::optional<bool>*>(m)->reset();
        } else if (f.kind == Kind::OptU32) {
            static_cast<std::optional<uint32_t>*>(m)->reset();
        } else if (f.kind == Kind::OptStr) {
            static_cast<std::optional<std::string>*>(m)->reset();
        } else if (f.kind == Kind::OptRecord) {
            f.opt->reset(m);
        }
    }

    // Fixed for the whole walk, nested records included; it matters only for null in float and
    // double positions.
    ValueMode mode_;
};

// The backup value form: objects of the document tree, floats widened to f64.

Json float_value(float v) {
    // JSON has no notation for NaN or infinity, so they become null, which the decoder accepts for
    // floats in Backup mode.
    if (!std::isfinite(v)) {
        return nullptr;
    }
    // Widening is exact, so narrowing back gives the same float; 0.1f is held as about
    // 0.10000000149.
    return static_cast<double>(v);
}

// Non-negative integers are held unsigned, as the parser holds them.
Json signed_value(int64_t v) {
    if (v >= 0) {
        return static_cast<uint64_t>(v);
    }
    return v;
}

// Counterpart of ValueDecoder::value(), with the same demand that the pointer match the kind.
Json encode_field(const Field& f, const void* m) {
    switch (f.kind) {
        case Kind::Bool:
            return *static_cast<const bool*>(m);
        case Kind::Str:
            return *static_cast<const std::string*>(m);
        case Kind::U32:
            return static_cast<uint64_t>(*static_cast<const uint32_t*>(m));
        case Kind::I32:
            return signed_value(*static_cast<const int32_t*>(m));
        case Kind::I64:
            return signed_value(*static_cast<const int64_t*>(m));
        case Kind::U64:
            return *static_cast<const uint64_t*>(m);
        case Kind::F32:
            return float_value(*static_cast<const float*>(m));
        case Kind::F64: {
            double v = *static_cast<const double*>(m);
            if (!std::isfinite(v)) {
                return nullptr;
            }
            return v;
        }
        case Kind::StrList: {
            // Starting from an explicit array makes an empty list encode as [] and not as null,
            // which the decoder would reject for a list.
            Json a = Json::array();
            for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) {
                a.push_back(s);
            }
            return a;
        }
        case Kind::F32List: {
            Json a = Json::array();
            for (float x : *static_cast<const std::vector<float>*>(m)) {
                a.push_back(float_value(x));
            }
            return a;
        }
        case Kind::I64List: {
            Json a = Json::array();
            for (int64_t x : *static_cast<const std::vector<int64_t>*>(m)) {
                a.push_back(signed_value(x));
            }
            return a;
        }
        case Kind::StrMap: {
            Json o = Json::object();
            for (const auto& [k, s] : *static_cast<const std::map<std::string, std::string>*>(m)) {
                o[k] = s;
            }
            return o;
        }
        case Kind::Record:
            return encode_value(*f.nested(), m);
        case Kind::RecordList: {
            Json a = Json::array();
            const Table& t = *f.nested();
            size_t n = f.list->size(m);
            for (size_t k = 0; k < n; ++k) {
                a.push_back(encode_value(t, f.list->at(m, k)));
            }
            return a;
        }
        case Kind::OptRecord: {
            const void* inner = f.opt->get(m);
            return inner ? encode_value(*f.nested(), inner) : Json(nullptr);
        }
        case Kind::OptBool: {
            const auto& o = *static_cast<const std::optional<bool>*>(m);
            // Both arms are wrapped in Json because a bool and nullptr share no common type for
            // the conditional.
            return o ? Json(*o) : Json(nullptr);
        }
        case Kind::OptU32: {
            const auto& o = *static_cast<const std::optional<uint32_t>*>(m);
            return o ? Json(static_cast<uint64_t>(*o)) : Json(nullptr);
        }
        case Kind::OptStr: {
            const auto& o = *static_cast<const std::optional<std::string>*>(m);
            return o ? Json(*o) : Json(nullptr);
        }
    }
    return nullptr;
}

}  // namespace

// A Field with only its kind set is enough, since the StrMap case reads nothing else from it and
// never consults the mode.
Result<std::map<std::string, std::string>> decode_str_map_value(const Json& value) {
    std::map<std::string, std::string> out;
    Field f;
    f.kind = Kind::StrMap;
    ValueDecoder d(ValueMode::Page);
    if (!d.value(value, f, &out)) {
        return err(d.error);
    }
    return out;
}

// The out pointer must refer to the record type the table describes. On error it may be partly
// filled, so callers should not use its contents.
Status decode_value(const Json& value, const Table& table, void* out, ValueMode mode) {
    ValueDecoder d(mode);
    if (!d.record(value, table, out)) {
        return err(d.error);
    }
    return {};
}

// Existing elements of the list are cleared once the value proves to be an array; an error later
// on leaves the elements decoded so far.
Status decode_value_list(const Json& value, const Table& element, const ListOps& ops, void* out,
                         ValueMode mode) {
    ValueDecoder d(mode);
    if (!d.record_list(value, element, ops, out)) {
        return err(d.error);
    }
    return {};
}

Result<std::vector<float>> decode_f32_list_value(const Json& value) {
    ValueDecoder d(ValueMode::Page);
    std::vector<float> out;
    if (!d.f32_list(value, out)) {
        return err(d.error);
    }
    return out;
}

// Calls the number conversion directly, so the Backup allowance for null does not apply here.
Result<float> decode_f32_value(const Json& value) {
    float v = 0.0f;
    std::string e;
    if (!number_to_f32(found_of(value), v, e)) {
        return err(e);
    }
    return v;
}

Json encode_value(const Table& table, const void* record) {
    Json o = Json::object();
    // Field::member takes a mutable pointer, hence the cast; the result is only read, through a
    // const pointer.
    void* r = const_cast<void*>(record);
    for (const Field& f : table.fields) {
        const void* m = f.member(r);
        // Both conditions are needed: an empty optional whose field is not marked Omit is still
        // written, as null.
        if (f.absent == Absent::Omit && is_absent(f, m)) {
            continue;
        }
        o[std::string(f.key)] = encode_field(f, m);
    }
    return o;
}

}  // namespace base::codec
