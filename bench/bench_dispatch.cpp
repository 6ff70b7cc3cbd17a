// What the dispatcher adds to a synchronous command: the name lookup, argument decoding and the
// answer, against calling the same owner directly and writing its value.
#include <cstdio>
#include <unordered_map>

#include "base/json.h"
#include "base/unbuilt.h"
#include "bench/sample.h"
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

std::unique_ptr<fw::App> bench_app() {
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

}  // namespace

int main() {
    auto app = bench_app();
    if (!app) {
        std::fprintf(stderr, "the benchmark's app could not be built\n");
        return 1;
    }
    size_t answered = 0;
    const shell::commands::Args no_args;

    bench::compare(
        "app_version, a synchronous command without arguments",
        "invoke_handler (lookup, decode, owner, answer)",
        [&] { shell::commands::invoke_handler(*app, make_call("app_version", "{}", answered)); },
        "the owner called directly, same answer",
        [&] {
            fw::Responder responder(
                [&answered](bool, std::string body) { answered += body.size(); });
            const shell::commands::Call call{*app, "app_version", "settings", no_args};
            shell::commands::answer(responder, shell::commands::app_version(call));
        });

    // open_url's owner is not built, so both sides answer with the same error text.
    const std::string url_args = R"({"url":"https://example.org/"})";
    bench::compare(
        "open_url, a synchronous command with one argument",
        "invoke_handler (lookup, decode, owner, answer)",
        [&] { shell::commands::invoke_handler(*app, make_call("open_url", url_args, answered)); },
        "nlohmann parse of the arguments, same answer",
        [&] {
            fw::Responder responder(
                [&answered](bool, std::string body) { answered += body.size(); });
            auto v = base::parse_json(url_args);
            bench::keep(v->at("url").get_ref<const std::string&>());
            responder.reject(base::not_available_yet("open_url").text);
        });

    const std::string_view names[] = {"viz", "get_settings", "lockscreen_from_wallpaper",
                                      "GET_SETTINGS"};
    std::unordered_map<std::string_view, const shell::commands::CommandRow*> hashed;
    for (const auto& row : shell::commands::command_table()) {
        hashed.emplace(row.name, &row);
    }
    size_t i = 0;
    size_t j = 0;
    bench::compare(
        "finding a command by name (three known, one unknown)", "find_command",
        [&] { bench::keep(shell::commands::find_command(names[i++ & 3])); },
        "std::unordered_map<string_view> of the table",
        [&] {
            auto it = hashed.find(names[j++ & 3]);
            bench::keep(it == hashed.end() ? nullptr : it->second);
        });
    bench::keep(answered);
    return 0;
}
