// What the dispatcher adds to a synchronous command: the name lookup, argument decoding and the
// answer, against calling the same owner directly and writing its value.
#include <unordered_map>

#include "base/json.h"
#include "base/unbuilt.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"

namespace {

// Stands in for the page files when the app is built without any: each lookup finds nothing and
// iteration never calls its callback.
class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// The same work as the registered owner of app_version, called directly.
shell::commands::Reply version_owner(const shell::commands::Call&) {
    // Goes through an owned string, so the anchor pays for building a Json string value on each
    // call, as an owner returning text does. The Call is unnamed because the answer does not
    // depend on it.
    return base::Json(std::string(shell::commands::k_app_version));
}

// Gives the caller an app of its own, or null when registering the owners or building the app
// fails.
std::unique_ptr<fw::App> bench_app() {
    // A function-local static runs its initialiser once, so the benchmarks that each ask for an
    // app share a single registration. A failure is remembered too: later calls also return null.
    static const bool registered = shell::commands::register_own_owners().ok();
    if (!registered) {
        return nullptr;
    }
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", "0.3.20", "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.assets = std::make_shared<NoAssets>();
    fw::AppBuilder b;
    b.invoke_handler(shell::commands::invoke_handler);
    // The context is moved away here, so every field has to be set before this line.
    auto built = b.build(std::move(ctx));
    return built.ok() ? std::move(built.value()) : nullptr;
}

// The responder keeps a reference to the caller's counter, so that counter must outlive the call.
// Adding up body sizes gives each answer a visible effect at almost no cost.
fw::Invoke make_call(std::string name, std::string args, size_t& answered) {
    return fw::Invoke{
        std::move(name), std::move(args), "settings", "vyreshell://localhost",
        fw::Responder([&answered](bool, std::string body) { answered += body.size(); })};
}

constexpr int k_calls = 20000;

void per_call(benchmark::internal::Benchmark* b) {
    bench::per_call(b, k_calls);
}

// app_version, a synchronous command without arguments: the whole dispatch against the owner
// called directly with the same answer.
void BM_DispatchSync(benchmark::State& state) {
    // Built on the first run and kept, so repeated runs of this benchmark do not build the app
    // again.
    static auto app = bench_app();
    size_t answered = 0;
    bench::each_call(state, [&] {
        shell::commands::invoke_handler(*app, make_call("app_version", "{}", answered));
    });
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSync)->Apply(per_call);

void BM_DispatchSync_Anchor_DirectOwner(benchmark::State& state) {
    static auto app = bench_app();
    // Made once, outside the loop: the direct side decodes no arguments, which leaves that work to
    // count against the dispatcher.
    const shell::commands::Args args;
    size_t answered = 0;
    bench::each_call(state, [&] {
        fw::Responder responder([&answered](bool, std::string body) { answered += body.size(); });
        const shell::commands::Call call{*app, "app_version", "settings", args};
        shell::commands::answer(responder, version_owner(call));
    });
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSync_Anchor_DirectOwner)->Apply(per_call);

// A synchronous command with an argument to decode; its owner is not built yet, so both sides
// answer with the same error text.
constexpr const char* k_url_args = R"({"url":"https://example.org/"})";

void BM_DispatchSyncWithArgument(benchmark::State& state) {
    static auto app = bench_app();
    size_t answered = 0;
    bench::each_call(state, [&] {
        shell::commands::invoke_handler(*app, make_call("open_url", k_url_args, answered));
    });
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSyncWithArgument)->Apply(per_call);

// Needs no app, since it neither looks up a name nor reaches an owner: it parses the text, reads
// the one field and rejects.
void BM_DispatchSyncWithArgument_Anchor_NlohmannParse(benchmark::State& state) {
    size_t answered = 0;
    bench::each_call(state, [&] {
        fw::Responder responder([&answered](bool, std::string body) { answered += body.size(); });
        auto v = base::parse_json(k_url_args);
        // get_ref reads the string in place without copying it, and DoNotOptimize keeps the lookup
        // from being dropped as unused.
        benchmark::DoNotOptimize(v->at("url").get_ref<const std::string&>());
        responder.reject(base::not_available_yet("open_url").text);
    });
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSyncWithArgument_Anchor_NlohmannParse)->Apply(per_call);

// Three known names and one unknown, against a hash map of the same table.
constexpr std::string_view k_names[] = {"viz", "get_settings", "lockscreen_from_wallpaper",
                                        "GET_SETTINGS"};

void BM_FindCommand(benchmark::State& state) {
    static size_t i = 0;
    // The mask works as a modulo because there are four names: i = 5 gives 5 & 3 = 1,
    // get_settings. A table whose length is not a power of two would need a real modulo.
    bench::each_call(
        state, [&] { benchmark::DoNotOptimize(shell::commands::find_command(k_names[i++ & 3])); });
}
BENCHMARK(BM_FindCommand)->Apply(per_call);

void BM_FindCommand_Anchor_UnorderedMap(benchmark::State& state) {
    // Filled once, before the calls begin. Its keys are views and its values pointers into the
    // command rows, so those rows must stay in place for as long as the map lives.
    static const auto hashed = [] {
        std::unordered_map<std::string_view, const shell::commands::CommandRow*> m;
        for (const auto& row : shell::commands::command_table()) {
            m.emplace(row.name, &row);
        }
        return m;
    }();
    static size_t i = 0;
    bench::each_call(state, [&] {
        auto it = hashed.find(k_names[i++ & 3]);
        // An unknown name yields a null pointer, so a miss goes through the same sink as a hit.
        benchmark::DoNotOptimize(it == hashed.end() ? nullptr : it->second);
    });
}
BENCHMARK(BM_FindCommand_Anchor_UnorderedMap)->Apply(per_call);

}  // namespace

int main(int argc, char** argv) {
    // The rows refer to benchmarks by the names BENCHMARK makes from the functions, so renaming a
    // function means changing its row as well.
    return bench::run(argc, argv,
                      {{"BM_DispatchSync", "BM_DispatchSync_Anchor_DirectOwner", 0, 2.0},
                       {"BM_DispatchSyncWithArgument",
                        "BM_DispatchSyncWithArgument_Anchor_NlohmannParse", 0, 2.0},
                       {"BM_FindCommand", "BM_FindCommand_Anchor_UnorderedMap", 1.5}});
}
