// The readers of a page call's arguments: the built-ins' reader and the commands' decoder, on any
// text. The first byte picks the row. Neither may crash, and whatever either accepts must be
// readable by every accessor of the row's kinds without a fault: the checks and the accessors
// agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/app.h"
#include "shell/commands/commands.h"

using namespace shell::commands;

namespace {

// Rows of every argument kind; their handlers never run here.
void unused(const fw::BuiltinCall&) {}
constexpr fw::Builtin k_rows[] = {
    {"fuzz:all",
     fw::BuiltinNeeds::Nothing,
     {fw::BuiltinArg{"t", fw::BuiltinArgKind::Text}, fw::BuiltinArg{"f", fw::BuiltinArgKind::Flag},
      fw::BuiltinArg{"n", fw::BuiltinArgKind::Number},
      fw::BuiltinArg{"event", fw::BuiltinArgKind::EventName},
      fw::BuiltinArg{"filters", fw::BuiltinArgKind::Filters}},
     unused},
    {"fuzz:payload",
     fw::BuiltinNeeds::Nothing,
     {fw::BuiltinArg{"event", fw::BuiltinArgKind::EventName},
      fw::BuiltinArg{"payload", fw::BuiltinArgKind::Any}},
     unused},
};

void read_builtin(const fw::Builtin& row, std::string_view text) {
    auto body = fw::read_builtin_args(row, text);
    if (!body) {
        return;
    }
    const fw::BuiltinArgs args(*body);
    for (const fw::BuiltinArg& a : row.args()) {
        switch (a.kind) {
            case fw::BuiltinArgKind::Text:
            case fw::BuiltinArgKind::EventName:
                (void)args.text(a.key);
                break;
            case fw::BuiltinArgKind::Flag:
                (void)args.flag(a.key);
                break;
            case fw::BuiltinArgKind::Number:
                (void)args.number(a.key);
                break;
            case fw::BuiltinArgKind::Filters:
            case fw::BuiltinArgKind::Any:
                // What a handler does with a payload: write it once, for every window.
                (void)base::dump_compact(args.value(a.key));
                break;
        }
    }
}

void decode_command(const CommandRow& row, std::string_view text) {
    auto decoded = decode_args(row, text);
    if (!decoded) {
        return;
    }
    const Args& args = *decoded;
    for (const ArgSpec& a : row.args()) {
        if (!args.has(a.key)) {
            if (!a.optional) {
                std::abort();  // a required key passed the check without a value
            }
            continue;
        }
        switch (a.kind) {
            case Kind::Bool:
                (void)args.boolean(a.key);
                break;
            case Kind::Str:
            case Kind::Path:
                (void)args.text(a.key);
                break;
            case Kind::I32:
            case Kind::I64:
                (void)args.integer(a.key);
                break;
            case Kind::U32:
            case Kind::U64:
                (void)args.unsigned_integer(a.key);
                break;
            case Kind::F32:
                (void)args.f32(a.key);
                break;
            case Kind::F64:
                (void)args.number(a.key);
                break;
            case Kind::F32List:
                (void)args.f32_list(a.key);
                break;
            case Kind::StrList:
            case Kind::I32List:
            case Kind::StrMap:
            case Kind::Record:
            case Kind::RecordList:
            case Kind::Value:
                (void)args.value(a.key);
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto table = command_table();
    const size_t pick = data[0];
    if (pick < std::size(k_rows)) {
        read_builtin(k_rows[pick], text);
    } else {
        decode_command(table[(pick - std::size(k_rows)) % table.size()], text);
    }
    return 0;
}
