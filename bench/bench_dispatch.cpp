// What the dispatcher adds to a synchronous command: the name lookup, argument decoding and the
// answer, against calling the same owner directly and writing its value.
#include <benchmark/benchmark.h>

#include "base/json.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"

namespace {

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// The same work as the registered owner of app_version, called directly.
shell::commands::Reply version_owner(const shell::commands::Call&) {
    return base::Json(std::string(shell::commands::k_app_version));
}

std::unique_ptr<fw::App> bench_app() {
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
    auto built = b.build(std::move(ctx));
    return built.ok() ? std::move(built.value()) : nullptr;
}

fw::Invoke make_call(std::string name, std::string args, size_t& answered) {
    return fw::Invoke{
        std::move(name), std::move(args), "settings", "vyreshell://localhost",
        fw::Responder([&answered](bool, std::string body) { answered += body.size(); })};
}

void BM_DirectOwner(benchmark::State& state) {
    auto app = bench_app();
    const shell::commands::Args args;
    size_t answered = 0;
    for (auto _ : state) {
        fw::Responder responder([&answered](bool, std::string body) { answered += body.size(); });
        const shell::commands::Call call{*app, "app_version", "settings", args};
        shell::commands::Reply reply = version_owner(call);
        responder.resolve(reply.value);
    }
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DirectOwner);

void BM_DispatchSync(benchmark::State& state) {
    auto app = bench_app();
    size_t answered = 0;
    for (auto _ : state) {
        shell::commands::invoke_handler(*app, make_call("app_version", "{}", answered));
    }
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSync);

// A synchronous command with an argument to decode; its owner is not built yet, so the answer is
// the error text.
void BM_DispatchSyncWithArgument(benchmark::State& state) {
    auto app = bench_app();
    size_t answered = 0;
    for (auto _ : state) {
        shell::commands::invoke_handler(
            *app, make_call("open_url", R"({"url":"https://example.org/"})", answered));
    }
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchSyncWithArgument);

void BM_FindCommand(benchmark::State& state) {
    const std::string names[] = {"viz", "get_settings", "lockscreen_from_wallpaper",
                                 "GET_SETTINGS"};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shell::commands::find_command(names[i++ & 3]));
    }
}
BENCHMARK(BM_FindCommand);

}  // namespace

BENCHMARK_MAIN();
