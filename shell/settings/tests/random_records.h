#pragma once
// Fills any record with random values by walking its codec table, so round-trip tests cover every
// member of every record without naming them.
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/codec.h"

namespace settings_test {

class RandomFiller {
  public:
    explicit RandomFiller(uint32_t seed) : rng_(seed) {}

    template <class R>
    R make() {
        R r{};
        fill(base::codec::table_of<R>(), &r, 0);
        return r;
    }

    void fill(const base::codec::Table& t, void* rec, int depth) {
        t.reset(rec);
        for (const auto& f : t.fields) {
            value(f, f.member(rec), depth);
        }
    }

  private:
    using Kind = base::codec::Kind;

    size_t small(size_t max) { return std::uniform_int_distribution<size_t>(0, max)(rng_); }
    bool coin() { return small(1) == 1; }

    std::string text() {
        static const char* pieces[] = {"a",    "Z",  "0",       " ",         "\"",    "\\",
                                       "\n",   "\t", "\x01",    "\x1f",      "/",     "é",
                                       "日本", "😀",  "#1793d1", "Alt+Space", "vyre:", "\x7f"};
        std::string s;
        size_t n = small(6);
        for (size_t k = 0; k < n; ++k) {
            s += pieces[small(sizeof pieces / sizeof *pieces - 1)];
        }
        return s;
    }

    float f32() {
        for (;;) {
            uint32_t bits = std::uniform_int_distribution<uint32_t>()(rng_);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            if (std::isfinite(v)) {
                return small(3) == 0 ? static_cast<float>(small(100)) / 4.0f : v;
            }
        }
    }

    double f64() {
        for (;;) {
            uint64_t bits = std::uniform_int_distribution<uint64_t>()(rng_);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            if (std::isfinite(v)) {
                return small(3) == 0 ? static_cast<double>(small(360)) - 180.0 : v;
            }
        }
    }

    void value(const base::codec::Field& f, void* m, int depth) {
        switch (f.kind) {
            case Kind::Bool:
                *static_cast<bool*>(m) = coin();
                break;
            case Kind::Str:
                *static_cast<std::string*>(m) = text();
                break;
            case Kind::U32:
                *static_cast<uint32_t*>(m) = std::uniform_int_distribution<uint32_t>()(rng_);
                break;
            case Kind::I32:
                *static_cast<int32_t*>(m) = std::uniform_int_distribution<int32_t>()(rng_);
                break;
            case Kind::I64:
                *static_cast<int64_t*>(m) = std::uniform_int_distribution<int64_t>()(rng_);
                break;
            case Kind::U64:
                *static_cast<uint64_t*>(m) = std::uniform_int_distribution<uint64_t>()(rng_);
                break;
            case Kind::F32:
                *static_cast<float*>(m) = f32();
                break;
            case Kind::F64:
                *static_cast<double*>(m) = f64();
                break;
            case Kind::StrList: {
                auto& l = *static_cast<std::vector<std::string>*>(m);
                l.clear();
                for (size_t k = small(3); k > 0; --k) {
                    l.push_back(text());
                }
                break;
            }
            case Kind::F32List: {
                auto& l = *static_cast<std::vector<float>*>(m);
                l.clear();
                for (size_t k = small(4); k > 0; --k) {
                    l.push_back(f32());
                }
                break;
            }
            case Kind::I64List: {
                auto& l = *static_cast<std::vector<int64_t>*>(m);
                l.clear();
                for (size_t k = small(4); k > 0; --k) {
                    l.push_back(std::uniform_int_distribution<int64_t>()(rng_));
                }
                break;
            }
            case Kind::StrMap: {
                auto& mp = *static_cast<std::map<std::string, std::string>*>(m);
                mp.clear();
                for (size_t k = small(3); k > 0; --k) {
                    mp[text()] = text();
                }
                break;
            }
            case Kind::Record:
                fill(*f.nested(), m, depth + 1);
                break;
            case Kind::RecordList: {
                f.list->clear(m);
                size_t n = depth > 3 ? 0 : small(2);
                for (size_t k = 0; k < n; ++k) {
                    fill(*f.nested(), f.list->push(m), depth + 1);
                }
                break;
            }
            case Kind::OptRecord:
                if (depth > 3 || coin()) {
                    f.opt->reset(m);
                } else {
                    fill(*f.nested(), f.opt->emplace(m), depth + 1);
                }
                break;
            case Kind::OptBool: {
                auto& o = *static_cast<std::optional<bool>*>(m);
                size_t c = small(2);
                o = c == 2 ? std::nullopt : std::optional<bool>(c == 1);
                break;
            }
            case Kind::OptU32: {
                auto& o = *static_cast<std::optional<uint32_t>*>(m);
                o = coin()
                        ? std::nullopt
                        : std::optional<uint32_t>(std::uniform_int_distribution<uint32_t>()(rng_));
                break;
            }
            case Kind::OptStr: {
                auto& o = *static_cast<std::optional<std::string>*>(m);
                o = coin() ? std::nullopt : std::optional<std::string>(text());
                break;
            }
        }
    }

    std::mt19937 rng_;
};

}  // namespace settings_test
