// The self-update's two heavy paths against bare work on the same bytes in the same run:
// verifying a waiting 64 MB setup program against OpenSSL's SHA-256 of the bytes in memory, and
// downloading it from 127.0.0.1 against a bare libcurl GET of the same file into a file. The
// download's peak memory is printed beside the file's size: it must stay flat.
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "bench/sample.h"
#include "shell/account/updater.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"

using namespace shell::account;
namespace fs = std::filesystem;

namespace {

// 67,108,864 bytes; main shifts it back by 20 to print 64.
constexpr size_t k_size = 64u << 20;
constexpr int k_calls = 15;

// A xorshift generator with a fixed non-zero start, so the bytes, and with them the SHA-256, are
// the same in each run. Each step gives one byte, the low eight bits of x.
const std::string& setup_bytes() {
    static const std::string bytes = [] {
        std::string b(k_size, '\0');
        uint32_t x = 2463534242u;
        for (auto& c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return b;
    }();
    return bytes;
}

std::string hex_sha(const std::string& bytes) {
    return base::hex_lower(base::sha256(bytes));
}

// A loopback server inside the benchmark's own process, so its memory counts in peak_rss_kb too.
// The feed handler and the listening thread capture this, so the object must stay where it was
// built until the destructor has joined the thread.
struct Site {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    Site() {
        server.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            // The port is read when a request arrives, because it is still 0 when the handler is
            // registered.
            const std::string base = "http://127.0.0.1:" + std::to_string(port);
            // The hash is worked out again for each request of the feed. The version must match
            // the one BM_DownloadUpdate passes to setup_file_path, or its clean-up would miss the
            // downloaded file.
            res.set_content("{\"version\":\"0.3.21\",\"url\":\"" + base +
                                "/dl/setup.exe\",\"sha256\":\"" + hex_sha(setup_bytes()) +
                                "\",\"size\":" + std::to_string(k_size) + "}",
                            "application/json");
        });
        server.Get("/dl/setup.exe", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(k_size, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // httplib calls this again with a higher offset until
                                         // k_size bytes are sent. At most 1 MiB goes out per call,
                                         // straight from the shared string, so serving the file
                                         // needs no second 64 MB copy that would blur the peak
                                         // memory figure.
                                         sink.write(setup_bytes().data() + offset,
                                                    std::min<size_t>(length, 1 << 20));
                                         return true;
                                     });
        });
        // Binding happens before the thread starts, so the port is known by the time anyone can
        // ask for it; the wait below keeps the constructor from returning before the server runs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~Site() {
        // Stopping makes listen_after_bind return, without which the join would wait for ever.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Benchmark functions receive only their State, so they reach main's Site through this pointer. It
// is set before bench::run and stays valid until main returns.
Site* g_site = nullptr;

// Needs a downloaded setup already waiting: main's trial download leaves one, and so does each
// pass of BM_DownloadUpdate. A missing one aborts, so that a quick failure is never timed.
void BM_LoadPendingUpdate(benchmark::State& state) {
    bench::each_call(state, [] {
        auto p = load_pending_update();
        if (!p)
            std::abort();
        benchmark::DoNotOptimize(p);
    });
}
BENCHMARK(BM_LoadPendingUpdate)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_LoadPendingUpdate_Anchor_Sha256InMemory(benchmark::State& state) {
    bench::each_call(state, [] {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(setup_bytes().data(), setup_bytes().size(), out, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_LoadPendingUpdate_Anchor_Sha256InMemory)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

void BM_DownloadUpdate(benchmark::State& state) {
    UpdateHost host;
    host.emit = [](const std::string&, std::string) {};
    host.quit = [](int) {};
    for (auto _ : state) {
        // Each download starts from nothing, as the next version's would.
        std::error_code ec;
        // Both the record and the program go, outside the timed span. The error_code overload
        // keeps a failed removal from throwing.
        fs::remove(pending_json_path(), ec);
        fs::remove(setup_file_path("0.3.21"), ec);
        const auto start = std::chrono::steady_clock::now();
        auto r = download_update(host);
        const auto end = std::chrono::steady_clock::now();
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().c_str());
            std::abort();
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_DownloadUpdate)->Apply([](auto* b) { bench::per_call(b, k_calls); });

// libcurl treats any count other than the bytes it offered as a failed write. fwrite counts items,
// hence the multiplication; a short write ends the transfer and aborts the benchmark.
size_t write_file(char* data, size_t size, size_t n, void* out) {
    return std::fwrite(data, size, n, static_cast<FILE*>(out)) * size;
}

void BM_DownloadUpdate_Anchor_BareCurlGet(benchmark::State& state) {
    const fs::path target = fs::temp_directory_path() / "vyre-bench-curl.part";
    bench::each_call(state, [&] {
        CURL* e = curl_easy_init();
        FILE* out = std::fopen(target.c_str(), "wb");
        curl_easy_setopt(e, CURLOPT_URL, g_site->url("/dl/setup.exe").c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_file);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, out);
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        if (curl_easy_perform(e) != CURLE_OK)
            std::abort();
        // Closing inside the measured body makes the anchor pay for flushing its last buffered
        // bytes.
        std::fclose(out);
        curl_easy_cleanup(e);
    });
    std::error_code ec;
    fs::remove(target, ec);
}
BENCHMARK(BM_DownloadUpdate_Anchor_BareCurlGet)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

// The high-water mark of the whole process, in kilobytes on Linux. It never falls, so a difference
// of two readings shows only growth beyond the earlier peak.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    // Called for its side effect: the 64 MB are built now, so they are already in the peak read as
    // before and never generated inside a timed call.
    setup_bytes();
    Site site;
    g_site = &site;
    ::setenv("VYRE_UPDATE_BASE_URL", site.url("").c_str(), 1);
    if (!check_for_update()) {
        std::fprintf(stderr, "the benchmark's feed does not read\n");
        return 1;
    }
    UpdateHost host;
    host.emit = [](const std::string&, std::string) {};
    host.quit = [](int) {};
    const long before = peak_rss_kb();
    // Must precede bench::run, as it both proves the whole path and leaves the waiting setup that
    // BM_LoadPendingUpdate loads.
    if (!download_update(host) || !load_pending_update()) {
        std::fprintf(stderr, "the benchmark's download does not verify\n");
        return 1;
    }
    std::printf("download of %zu MB: peak memory grew by %ld KB\n", k_size >> 20,
                peak_rss_kb() - before);
    return bench::run(argc, argv,
                      {{"BM_LoadPendingUpdate", "BM_LoadPendingUpdate_Anchor_Sha256InMemory", 1.3},
                       {"BM_DownloadUpdate", "BM_DownloadUpdate_Anchor_BareCurlGet", 1.2}});
}
