/*
 * Runs the HTTP client's `fetch` and `fetch_to_file` against small servers started inside the test
 * process. Each test registers handlers, builds a request with `get`, changes the fields it is
 * about, and checks the reply or the error text. A result is false only when the call itself
 * failed; an HTTP error status still comes back as a reply. Handlers run on the server's threads,
 * so data they share with the test body is reached from more than one thread.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/http.h"
#include "base/tests/test_pki.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using base::http::fetch;
using base::http::fetch_to_file;
using base::http::Request;

namespace {

using test_support::Gate;
using test_support::Loopback;

// Gives the requests a common base. The total limit of 60 seconds keeps a hanging call from
// blocking the run, and tests override single fields afterwards.
Request get(const std::string& url) {
    Request r;
    r.url = url;
    r.user_agent = "Vyreshell";
    r.total_timeout_ms = 60'000;
    return r;
}

// A folder of the test's own, gone when the test ends.
struct TempDir : test_support::TempDir {
    explicit TempDir(const std::string& name) : test_support::TempDir("vyre-http-" + name) {}
};

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so callers can't tell it from an empty file.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using base_test::TestPki;

}  // namespace

TEST(Http, SendsTheCallersRequestAndReadsAnyStatusWithItsBody) {
    Loopback srv(std::make_unique<httplib::Server>());
    std::mutex seen_lock;
    std::vector<std::string> seen;
    srv->Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard g(seen_lock);
        // Packs what arrived into one string. The later comparison expects `accept=no`, so a
        // client that added an Accept header the caller didn't set would fail it.
        seen.push_back(req.get_header_value("User-Agent") + "|" + req.get_header_value("apikey") +
                       "|accept=" + (req.has_header("Accept") ? "yes" : "no"));
        res.set_header("X-Test", "42");
        res.set_content("hi", "text/plain");
    });
    srv->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + ":" + req.body, "text/plain");
    });
    srv->Delete("/row", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // The status to send is taken from the path, so `/status/429` answers 429. The 401 reply is
    // HTML where the others are JSON, which shows that error bodies are handed over unparsed.
    srv->Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        if (res.status == 401) {
            res.set_content("<html>denied</html>", "text/html");
        } else {
            res.set_content("{\"message\":\"" + std::string(req.matches[1]) + "\"}",
                            "application/json");
        }
    });

    auto r = get(srv.url("/hello"));
    r.headers = {{"apikey", "k1"}};
    auto hello = fetch(r);
    ASSERT_TRUE(hello) << hello.error();
    EXPECT_TRUE(hello->ok());
    EXPECT_EQ(hello->body, "hi");
    // The server sent `X-Test`, so the lookup has to ignore case.
    EXPECT_EQ(hello->header("X-TEST"), "42");
    EXPECT_EQ(hello->url, srv.url("/hello"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Vyreshell|k1|accept=no"}));

    auto post = get(srv.url("/echo"));
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = "{\"a\":1}";
    auto echoed = fetch(post);
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->body, "application/json:{\"a\":1}");

    auto del = get(srv.url("/row"));
    del.method = "DELETE";
    auto deleted = fetch(del);
    ASSERT_TRUE(deleted) << deleted.error();
    // A 204 has no body, and `ok()` still counts it as success.
    EXPECT_EQ(deleted->status, 204);
    EXPECT_TRUE(deleted->ok());

    struct Case {
        long status;
        std::string body;
    } cases[] = {
        {429, "{\"message\":\"429\"}"},
        {408, "{\"message\":\"408\"}"},
        {401, "<html>denied</html>"},
        {500, "{\"message\":\"500\"}"},
    };
    for (const auto& c : cases) {
        auto failed = fetch(get(srv.url("/status/" + std::to_string(c.status))));
        // The call succeeds because an answer arrived; only `ok()` tells that its status is an
        // error.
        ASSERT_TRUE(failed) << failed.error();
        EXPECT_FALSE(failed->ok());
        EXPECT_EQ(failed->status, c.status);
        EXPECT_EQ(failed->body, c.body);
    }
}

TEST(Http, PlainHttpGoesOnlyToThisMachineOnEveryHop) {
    // https may go to any host, while http is limited to localhost, ::1 and addresses starting
    // with 127. `127.0.0.1.example.com` is an ordinary host name, so comparing only the start of
    // the text would wrongly allow it. Scheme and host are matched without regard to case, and
    // other schemes are refused even for this machine.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.com/feed", true},
        {"HTTPS://Example.com/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.8.9.10/", true},
        {"http://localhost:1/x", true},
        {"http://LocalHost/", true},
        {"http://[::1]:8080/", true},
        {"http://example.com/", false},
        {"http://10.0.0.1/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::http::address_allowed(c.url), c.allowed) << c.url;
    }

    // The refusal must come from `fetch` itself, not just from the helper checked above.
    auto direct = fetch(get("http://example.com/"));
    ASSERT_FALSE(direct);
    EXPECT_NE(direct.error().find("Refused"), std::string::npos) << direct.error();

    Loopback srv(std::make_unique<httplib::Server>());
    // The first hop is allowed and its target isn't, so this fails only if the address rule is
    // applied again after a redirect.
    srv->Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://example.com/");
    });
    srv->Get("/moved",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/there"); });
    // A 303 asks the client to fetch the new address with GET. `/there` echoes the method it saw,
    // so a repeated POST would give a different body.
    srv->Post("/form", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/there", 303);
    });
    srv->Get("/there", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("there:" + req.method, "text/plain");
    });
    // Redirects to itself without end, so the call can finish only through the client's limit on
    // redirects.
    srv->Get("/loop",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });

    auto away = fetch(get(srv.url("/away")));
    ASSERT_FALSE(away);
    EXPECT_NE(away.error().find("Refused"), std::string::npos) << away.error();

    auto moved = fetch(get(srv.url("/moved")));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->body, "there:GET");
    // The reply carries the address that finally answered, not the one requested.
    EXPECT_EQ(moved->url, srv.url("/there"));

    auto form = get(srv.url("/form"));
    form.method = "POST";
    form.body = "a=1";
    auto seen_other = fetch(form);
    ASSERT_TRUE(seen_other) << seen_other.error();
    EXPECT_EQ(seen_other->body, "there:GET");

    auto loop = fetch(get(srv.url("/loop")));
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().find("Too many redirects"), std::string::npos) << loop.error();
}

TEST(Http, TlsIsVerifiedAgainstTheGivenAuthority) {
    TestPki pki;
    TempDir tmp("tls");
    const fs::path dir = tmp.path;
    // The authority goes to disk because requests name it by path in `ca_file`.
    pki.write_ca(dir / "ca.pem");
    Loopback srv(std::make_unique<httplib::SSLServer>(pki.server, pki.server_key));
    // The server object exists even if its certificate or key couldn't be loaded; stopping here
    // keeps that from looking like a client failure.
    ASSERT_TRUE(srv->is_valid());
    srv->Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"version\":\"1.0.0\"}", "application/json");
    });

    auto r = get(srv.url("/feed", "https"));
    r.ca_file = dir / "ca.pem";
    auto ok = fetch(r);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->body, "{\"version\":\"1.0.0\"}");

    // The system's authorities don't know the test's; the certificate names 127.0.0.1 only.
    auto untrusted = fetch(get(srv.url("/feed", "https")));
    // This request relies on VYRE_CA_FILE not being set yet, since the variable would supply the
    // authority and make the call succeed.
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().rfind("The certificate of 127.0.0.1 isn't trusted (", 0), 0u)
        << untrusted.error();
    // The authority is the right one this time, so the host name missing from the certificate is
    // the only thing left to refuse.
    auto wrong_name = get(srv.url("/feed", "https", "localhost"));
    wrong_name.ca_file = dir / "ca.pem";
    EXPECT_FALSE(fetch(wrong_name));

    // $VYRE_CA_FILE stands in for a request that names no authority of its own; one it names wins.
    ::setenv("VYRE_CA_FILE", (dir / "ca.pem").c_str(), 1);
    auto by_env = fetch(get(srv.url("/feed", "https")));
    EXPECT_TRUE(by_env) << by_env.error();
    auto own = get(srv.url("/feed", "https"));
    // The variable still points to a good authority. The call has to fail and name the missing
    // file, which proves there is no quiet fallback.
    own.ca_file = dir / "missing.pem";
    auto unreadable = fetch(own);
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.error().find("missing.pem"), std::string::npos) << unreadable.error();
    ::unsetenv("VYRE_CA_FILE");
    // TLS goes to the same server; plain http to it gets no reply.
    EXPECT_FALSE(fetch(get(srv.url("/feed"))));
    fs::remove_all(dir);
}

TEST(Http, TimeOutsEndAStalledRequest) {
    Loopback srv(std::make_unique<httplib::Server>());
    // Holds the handlers back so that they don't answer while the client's limits run out.
    Gate gate;
    srv->Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        gate.wait();
        res.set_content("late", "text/plain");
    });
    // Sends the headers and one byte, then stalls: the provider's first call has offset 0 and
    // writes, the second has offset 1 and waits. The wait for headers is thus over, and only the
    // body or total limit can end the call.
    srv->Get("/slow-body", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("a", 1);
                return true;
            }
            gate.wait();
            sink.done();
            return true;
        });
    });

    // Each case names one limit by a pointer to member, and only that field is set to 300 ms. The
    // same stalled path is used with two limits, so the expected text shows which of them ended
    // the call.
    struct Case {
        const char* path;
        int64_t Request::*limit;
        const char* text;
    } cases[] = {
        {"/stall", &Request::headers_timeout_ms, "No answer from 127.0.0.1 within 300 ms."},
        {"/stall", &Request::total_timeout_ms, "took longer than 300 ms"},
        {"/slow-body", &Request::body_timeout_ms, "Reading the answer from 127.0.0.1 took longer"},
        {"/slow-body", &Request::total_timeout_ms, "took longer than 300 ms"},
    };
    for (const auto& c : cases) {
        auto r = get(srv.url(c.path));
        r.*c.limit = 300;
        auto res = fetch(r);
        ASSERT_FALSE(res) << c.path;
        EXPECT_NE(res.error().find(c.text), std::string::npos) << c.path << ": " << res.error();
    }
}

TEST(Http, ACutBodyFailsAndLeavesNoFile) {
    Loopback srv(std::make_unique<httplib::Server>());
    srv->Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Promises 1000 bytes but delivers 10 before the connection drops, so the client can
        // notice the loss only by comparing what came with the announced length.
        res.set_content_provider(1000, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         return false;  // drops the connection
                                     sink.write("0123456789", 10);
                                     return true;
                                 });
    });
    TempDir tmp("cut");
    const fs::path dir = tmp.path;
    auto in_memory = fetch(get(srv.url("/cut")));
    ASSERT_FALSE(in_memory);
    EXPECT_NE(in_memory.error().find("closed before the whole answer came"), std::string::npos)
        << in_memory.error();
    // The ten bytes that did arrive must not stay behind as a file that looks like a finished
    // download.
    auto to_file = fetch_to_file(get(srv.url("/cut")), dir / "setup.exe.part");
    ASSERT_FALSE(to_file);
    EXPECT_FALSE(fs::exists(dir / "setup.exe.part"));
    fs::remove_all(dir);
}

TEST(Http, DownloadsStreamToAFileWithProgress) {
    Loopback srv(std::make_unique<httplib::Server>());
    // The pattern repeats every 251 bytes, a prime, so it doesn't line up with buffers whose size
    // is a power of two. A 4096-byte block that was lost or swapped would shift the pattern by 80
    // and show up in the comparison.
    std::string payload(300'000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 % 251);
    srv->Get("/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    // Writes at offsets 0, 4096 and 8192 and ends at 12288. A chunked reply announces no length,
    // which is why its progress later has no total.
    srv->Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 3 * 4096) {
                sink.done();
                return true;
            }
            std::string block(4096, 'x');
            sink.write(block.data(), block.size());
            return true;
        });
    });
    srv->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
    });
    TempDir tmp("download");
    const fs::path dir = tmp.path;

    std::vector<base::http::Progress> seen;
    auto r = get(srv.url("/setup.exe"));
    r.on_progress = [&](const base::http::Progress& p) { seen.push_back(p); };
    // Puts a file at the target first, so the download has to replace it and leave none of the old
    // content.
    base::write_file_atomic(dir / "setup.exe", "older");
    auto done = fetch_to_file(r, dir / "setup.exe");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->status, 200);
    // The bytes went to the file, so the reply's body stays empty.
    EXPECT_TRUE(done->body.empty());
    EXPECT_EQ(read_all(dir / "setup.exe"), payload);
    // Has to stop the test when no progress came, because `back()` on an empty vector is
    // undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().received, payload.size());
    EXPECT_EQ(seen.back().total, payload.size());
    // Each report must show more bytes than the one before; a repeated count would fail.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].received, seen[i - 1].received);

    seen.clear();
    auto chunked = get(srv.url("/chunked"));
    chunked.on_progress = [&](const base::http::Progress& p) { seen.push_back(p); };
    ASSERT_TRUE(fetch_to_file(chunked, dir / "list.txt"));
    EXPECT_EQ(fs::file_size(dir / "list.txt"), 3u * 4096);
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().total.has_value());

    seen.clear();
    // An error page isn't the file that was asked for: its text lands in `body`, no file is
    // created and no progress is reported, yet the call itself succeeds.
    auto missing_request = get(srv.url("/missing"));
    missing_request.on_progress = [&](const base::http::Progress& p) { seen.push_back(p); };
    auto missing = fetch_to_file(missing_request, dir / "missing.exe");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "no such file");
    EXPECT_FALSE(fs::exists(dir / "missing.exe"));
    EXPECT_TRUE(seen.empty());

    // The payload of 300,000 bytes is far above this cap. Going over it is an error, not a body
    // cut to 1000 bytes.
    auto capped = get(srv.url("/setup.exe"));
    capped.max_body_bytes = 1000;
    auto too_big = fetch(capped);
    ASSERT_FALSE(too_big);
    EXPECT_NE(too_big.error().find("larger than 1000 bytes"), std::string::npos) << too_big.error();
    fs::remove_all(dir);
}

TEST(Http, CancelStopsTheCallAndLeavesNoFile) {
    Loopback srv(std::make_unique<httplib::Server>());
    Gate gate;
    srv->Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                             // Bounded, so that the server ends by itself.
                                             if (offset > (256u << 20))
                                                 return false;
                                             // Streams 16 KiB at a time. The result of `write` is
                                             // passed on, so the stream also ends once the client
                                             // has gone.
                                             std::string block(16384, 'z');
                                             return sink.write(block.data(), block.size());
                                         });
    });
    // Set inside the handler, so the cancel can't come before the request has reached the server.
    std::atomic<bool> cancel_wait{false};
    srv->Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        cancel_wait = true;  // from the server's thread, while the client waits for the answer
        gate.wait();
        res.set_content("late", "text/plain");
    });
    TempDir tmp("cancel");
    const fs::path dir = tmp.path;

    // The request holds only a pointer to this flag, so it has to outlive the call.
    std::atomic<bool> cancel{false};
    auto r = get(srv.url("/endless"));
    r.cancel = &cancel;
    // Cancels from within the call after 65536 bytes, the size of four server blocks, so some data
    // has already been received when the download stops.
    r.on_progress = [&](const base::http::Progress& p) {
        if (p.received >= 65536)
            cancel = true;
    };
    auto res = fetch_to_file(r, dir / "big.bin");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error(), "The request was cancelled.");
    EXPECT_FALSE(fs::exists(dir / "big.bin"));

    // No body arrives here, so the client must notice the flag while it waits, without a progress
    // callback to prompt it.
    auto stalled = get(srv.url("/stall"));
    stalled.cancel = &cancel_wait;
    auto waited = fetch(stalled);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "The request was cancelled.");
    fs::remove_all(dir);
}

TEST(Http, TheHeadersCheckSeesTheFinalReplyAndCanStopItsBody) {
    Loopback srv(std::make_unique<httplib::Server>());
    srv->Get("/hop",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    srv->Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100'000, 'p'), "text/html");
    });
    srv->Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    struct Case {
        std::string path;
        bool refuse;
        std::vector<long> checked;  // the statuses the check saw
        std::string error;          // empty: success
    };
    // `/hop` redirects first, yet the check is expected to see a single 200, so intermediate
    // replies don't reach it. For `/empty`, a 204 without a body, the check isn't called at all,
    // which is why the call succeeds although `refuse` is set.
    const Case cases[] = {
        {"/hop", false, {200}, ""},
        {"/hop", true, {200}, "not this one (text/html)"},
        {"/empty", true, {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<long> checked;
        std::string data;
        auto r = get(srv.url(c.path));
        // An error returned here ends the call, and its text becomes the error of `fetch`
        // unchanged. The content type is put into the text to show that the headers can already be
        // read at this point.
        r.on_headers = [&](const base::http::Reply& reply) -> base::Status {
            checked.push_back(reply.status);
            if (c.refuse)
                return base::err("not this one (" + reply.header("content-type").value_or("") +
                                 ")");
            return {};
        };
        // Receives the body in pieces, which needn't match the blocks the server sent, so they are
        // joined.
        r.on_data = [&](std::string_view piece) -> base::Status {
            data.append(piece);
            return {};
        };
        auto reply = fetch(r);
        EXPECT_EQ(checked, c.checked) << c.path;
        if (c.error.empty()) {
            EXPECT_TRUE(reply) << reply.error();
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.error);
            // The check runs before the body is handed out, so a refused reply must not have
            // delivered a single piece.
            EXPECT_TRUE(data.empty());
        }
    }
}
