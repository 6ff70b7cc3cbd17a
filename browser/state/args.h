#pragma once

// The named arguments of one page call, decoded where a command needs them. A refused argument
// throws `ArgError`, whose text is the whole answer to the page. Every command reads its text
// through here, so none holds a value nested deeper than base::k_max_nesting levels.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/nesting.h"
#include "framework/app.h"
#include "framework/commands/commands.h"

namespace browser {

struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Args {
  public:
    // `strict` refuses what the record codec refuses (repeated keys and the like); the data
    // services decode their arguments that way.
    enum class Parse { lenient, strict };

    Args(std::string_view command, const std::string& text, Parse parse = Parse::lenient)
        : command_(command) {
        if (!text.empty()) {
            // Before parsing: whatever later holds the value (copies, writers, comparisons)
            // recurses once per level.
            if (auto nesting = base::check_nesting(text); !nesting) {
                throw ArgError("invalid args for command `" + command_ + "`: " + nesting.error());
            }
            auto parsed =
                parse == Parse::strict ? base::parse_json_strict(text) : base::parse_json(text);
            if (!parsed) {
                throw ArgError("invalid args for command `" + command_ + "`: not JSON");
            }
            value_ = std::move(*parsed);
        }
    }

    const base::Json& required(const char* key) const {
        if (!value_.is_object() || !value_.contains(key)) {
            throw ArgError("command " + command_ + " missing required key " + key);
        }
        return value_.at(key);
    }

    // Missing or null is "not given".
    bool given(const char* key) const {
        return value_.is_object() && value_.contains(key) && !value_.at(key).is_null();
    }

    // The value, or null when it is not given.
    const base::Json* optional(const char* key) const {
        return given(key) ? &value_.at(key) : nullptr;
    }

    const base::Json& any(const char* key) const { return required(key); }

    std::string text(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_string()) {
            throw invalid(key, "expected a string");
        }
        return v.get<std::string>();
    }

    bool flag(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_boolean()) {
            throw invalid(key, "expected a boolean");
        }
        return v.get<bool>();
    }

    double number(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_number()) {
            throw invalid(key, "expected a number");
        }
        return v.get<double>();
    }

    uint32_t u32(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<int64_t>() < 0) ||
            (v.is_number_unsigned() && v.get<uint64_t>() > UINT32_MAX)) {
            throw invalid(key, "expected an unsigned 32-bit integer");
        }
        return static_cast<uint32_t>(v.get<uint64_t>());
    }

    uint64_t u64(const char* key) const { return u64(key, required(key)); }

    // `v` is the value of `key`, as `optional` gave it.
    uint64_t u64(const char* key, const base::Json& v) const {
        if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) {
            throw invalid(key, "expected an unsigned 64-bit integer");
        }
        return v.get<uint64_t>();
    }

  private:
    ArgError invalid(const char* key, const std::string& why) const {
        return ArgError("invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: " + why);
    }

    std::string command_;
    base::Json value_ = base::Json::object();
};

// One call as the owner of a browser command sees it. An owner that answers later, once its work
// has ended, keeps a copy of the responder and replies Reply::later().
struct Call {
    fw::App& app;
    const Args& args;
    const fw::Responder& responder;
};

using CommandOwner = fw::commands::Reply (*)(const Call&);
using CommandRow = fw::commands::BasicRow<CommandOwner>;

}  // namespace browser
