// Writing text straight from the record, without a value tree.
#include <charconv>

#include "base/codec.h"
#include "base/codec_internal.h"

namespace base::codec {
namespace {

using namespace internal;

// Walks a record's field table and appends the matching JSON to a string the caller owns. The two
// entry points at the end build a short-lived Writer and start it at record or record_list; these
// call value for what they hold, and value calls back into them for nested records, so the
// recursion follows the nesting of the data. Depth is passed down by argument, one more per
// bracket, and matters only to the pretty layout. Commas and closing brackets hang on a local
// "first" flag that each container keeps for itself.
class Writer {
  public:
    Writer(std::string& out, Layout layout) : out_(out), pretty_(layout == Layout::Pretty) {}

    // Two spaces per level: depth 2 gives a line break and four spaces. The compact layout adds
    // nothing here, so callers need not ask which layout is in use.
    void newline(int depth) {
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<size_t>(depth) * 2, ' ');
        }
    }

    // The comma goes before an item, not after it, so the last item never leaves one behind. The
    // caller's flag is cleared here, and close must be given that same flag.
    void open_item(bool& first, int depth) {
        if (!first) {
            out_ += ',';
        }
        first = false;
        newline(depth);
    }

    // A container that got no item closes on the same line, as [] or {}, in both layouts.
    void close(bool first, int depth, char c) {
        if (!first) {
            newline(depth);
        }
        out_ += c;
    }

    // The list's own type is unknown here; it is reached only through ops, which must belong to
    // the type that list points to.
    void record_list(const Table& t, const ListOps& ops, const void* list, int depth) {
        bool first = true;
        out_ += '[';
        size_t n = ops.size(list);
        for (size_t k = 0; k < n; ++k) {
            open_item(first, depth + 1);
            record(t, ops.at(list, k), depth + 1);
        }
        close(first, depth, ']');
    }

    void key(std::string_view k) {
        append_json_string(out_, k);
        out_ += pretty_ ? ": " : ":";
    }

    // m must point to a member of exactly the type that f.kind stands for, since the casts check
    // nothing. There is no default case: a kind without a case of its own would leave its key with
    // no value after it.
    void value(const Field& f, const void* m, int depth) {
        switch (f.kind) {
            case Kind::Bool:
                out_ += *static_cast<const bool*>(m) ? "true" : "false";
                break;
            case Kind::Str:
                append_json_string(out_, *static_cast<const std::string*>(m));
                break;
            case Kind::U32:
                number(*static_cast<const uint32_t*>(m));
                break;
            case Kind::I32:
                number(*static_cast<const int32_t*>(m));
                break;
            case Kind::I64:
                number(*static_cast<const int64_t*>(m));
                break;
            case Kind::U64:
                number(*static_cast<const uint64_t*>(m));
                break;
            case Kind::F32:
                out_ += format_f32(*static_cast<const float*>(m));
                break;
            case Kind::F64:
                out_ += format_f64(*static_cast<const double*>(m));
                break;
            case Kind::StrList: {
                bool first = true;
                out_ += '[';
                for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) {
                    open_item(first, depth + 1);
                    append_json_string(out_, s);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::F32List: {
                bool first = true;
                out_ += '[';
                for (float x : *static_cast<const std::vector<float>*>(m)) {
                    open_item(first, depth + 1);
                    out_ += format_f32(x);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::I64List: {
                bool first = true;
                out_ += '[';
                for (int64_t x : *static_cast<const std::vector<int64_t>*>(m)) {
                    open_item(first, depth + 1);
                    number(x);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::StrMap: {
                bool first = true;
                out_ += '{';
                // std::map iterates in key order, so equal maps give equal text.
                for (const auto& [k, s] :
                     *static_cast<const std::map<std::string, std::string>*>(m)) {
                    open_item(first, depth + 1);
                    key(k);
                    append_json_string(out_, s);
                }
                close(first, depth, '}');
                break;
            }
            case Kind::Record:
                // The depth is passed on unchanged because the nested brace opens on its key's
                // line; the record itself adds one for its fields.
                record(*f.nested(), m, depth);
                break;
            case Kind::RecordList:
                record_list(*f.nested(), *f.list, m, depth);
                break;
            case Kind::OptRecord: {
                // A null pointer from get means the optional is empty.
                const void* inner = f.opt->get(m);
                if (inner) {
                    record(*f.nested(), inner, depth);
                } else {
                    out_ += "null";
                }
                break;
            }
            case Kind::OptBool: {
                const auto& o = *static_cast<const std::optional<bool>*>(m);
                // Three outcomes: an empty optional gives null, which stays distinct from a stored
                // false.
                out_ += !o ? "null" : (*o ? "true" : "false");
                break;
            }
            case Kind::OptU32: {
                const auto& o = *static_cast<const std::optional<uint32_t>*>(m);
                if (o) {
                    number(*o);
                } else {
                    out_ += "null";
                }
                break;
            }
            case Kind::OptStr: {
                const auto& o = *static_cast<const std::optional<std::string>*>(m);
                if (o) {
                    append_json_string(out_, *o);
                } else {
                    out_ += "null";
                }
                break;
            }
        }
    }

    void record(const Table& t, const void* rec, int depth) {
        bool first = true;
        out_ += '{';
        // The cast only serves to call member; the result is held as const and the record is not
        // written to.
        void* r = const_cast<void*>(rec);
        for (const Field& f : t.fields) {
            const void* m = f.member(r);
            // The test comes before open_item, so a skipped field leaves neither a comma nor an
            // empty line. A field not marked Omit is written even when absent, an empty optional
            // as null for instance.
            if (f.absent == Absent::Omit && is_absent(f, m)) {
                continue;
            }
            open_item(first, depth + 1);
            key(f.key);
            value(f, m, depth + 1);
        }
        close(first, depth, '}');
    }

  private:
    template <class I>
    void number(I v) {
        // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out
        // of room and its error code is not looked at. It writes no terminating zero, hence the
        // append up to r.ptr.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    std::string& out_;
    bool pretty_;
};

}  // namespace

// Text is added after whatever out already holds. Depth is the level at which the opening brace
// stands: with 1 in the pretty layout, fields are indented by four spaces and the closing brace by
// two.
void write_text(std::string& out, const Table& table, const void* record, Layout layout,
                int depth) {
    Writer w(out, layout);
    w.record(table, record, depth);
}

void write_list_text(std::string& out, const Table& element, const ListOps& ops, const void* list,
                     Layout layout, int depth) {
    Writer w(out, layout);
    w.record_list(element, ops, list, depth);
}

}  // namespace base::codec
