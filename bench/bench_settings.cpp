// Settings load and page-value save paths against nlohmann's own parse and dump of the same text,
// the same text in and the same kind of text out on both sides.
#include <cstdio>

#include "base/json.h"
#include "bench/sample.h"
#include "shell/settings/settings.h"

using namespace shell::settings;

namespace {

// A config.json as a user with a busy desktop has it.
Settings full_settings() {
    Settings s = default_settings();
    for (int k = 0; k < 8; ++k) {
        Widget w;
        w.kind = "clock-" + std::to_string(k);
        w.enabled = k % 2 == 0;
        w.lines = {"Europe/London", "Asia/Tokyo"};
        w.place = Place{"\\\\.\\DISPLAY1", 0.25f * static_cast<float>(k % 4), 0.5f};
        s.widgets.push_back(w);
    }
    for (int k = 0; k < 4; ++k) {
        GameProfile g;
        g.name = "Game " + std::to_string(k);
        g.exe = "game" + std::to_string(k) + ".exe";
        g.width = 1920;
        g.height = 1080;
        g.hz = 144;
        s.games.push_back(g);
    }
    for (int k = 0; k < 20; ++k) {
        Favourite f;
        f.id = "unsplash-" + std::to_string(k);
        f.source = "unsplash";
        f.path = "C:\\Users\\me\\AppData\\Local\\Vyreshell\\wallpapers\\photo" + std::to_string(k);
        f.thumb = "https://images.example/photo/" + std::to_string(k) + "?w=400";
        f.author = "Photographer " + std::to_string(k);
        f.authorUrl = "https://example/@p" + std::to_string(k);
        f.pageUrl = "https://example/photos/" + std::to_string(k);
        s.wallpaper.favourites.push_back(f);
    }
    for (int k = 0; k < 10; ++k) {
        LiveSaved v;
        v.id = std::to_string(1000 + k);
        v.source = "pexels";
        v.path = "C:\\videos\\" + v.id + ".mp4";
        v.tags = {"nature", "rain", "night"};
        s.liveBrowser.saved.push_back(v);
    }
    for (int k = 0; k < 3; ++k) {
        EqPreset p;
        p.name = "Mine " + std::to_string(k);
        p.gains = {1.5f, 2.0f, -0.5f, 0.0f, 3.5f, -2.0f, 1.0f, 0.5f, 0.0f, -1.5f};
        s.eq.custom.push_back(p);
    }
    s.dock.pinned = {{"Files", "Microsoft.Windows.Explorer"}, {"Terminal", "wt"}};
    s.rgbParams = {{"speed", "3"}, {"color", "#1793d1"}};
    s.starredLooks = {"ocean", "white", "forest"};
    s.note = "Remember: the \"quoted\" note\nwith two lines.";
    return s;
}

const std::string& config_text() {
    static const std::string text = settings_to_pretty_json(full_settings());
    return text;
}

const std::string& page_text() {
    static const std::string text = settings_to_json(full_settings());
    return text;
}

constexpr int k_calls = 5000;

// Loading config.json: our reader (parse and decode) against nlohmann parsing the same text.
void BM_LoadConfig(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto s = parse_settings(config_text());
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_LoadConfig)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_LoadConfig_Anchor_NlohmannParse(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto v = base::Json::parse(config_text());
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_LoadConfig_Anchor_NlohmannParse)->Apply([](auto* b) { bench::per_call(b, k_calls); });

// Saving from the page: the command's argument text arrives, is parsed as the dispatcher does,
// decoded and written as the file text; the anchor parses the same text and dumps it indented.
void BM_SavePageValue(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto value = base::parse_json(page_text());
        auto s = decode_settings(*value);
        std::string out = settings_to_pretty_json(*s);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_SavePageValue)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_SavePageValue_Anchor_NlohmannParseAndDump(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto v = base::Json::parse(page_text());
        std::string out = v.dump(2);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_SavePageValue_Anchor_NlohmannParseAndDump)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

}  // namespace

int main(int argc, char** argv) {
    // Both sides must do the whole work, not fail early on the first byte.
    auto page_value = base::parse_json(page_text());
    if (!parse_settings(config_text()) || !page_value || !decode_settings(*page_value)) {
        std::fprintf(stderr, "the benchmark's settings text does not read back\n");
        return 1;
    }
    return bench::run(argc, argv,
                      {{"BM_LoadConfig", "BM_LoadConfig_Anchor_NlohmannParse", 3.0},
                       {"BM_SavePageValue", "BM_SavePageValue_Anchor_NlohmannParseAndDump", 3.0}});
}
