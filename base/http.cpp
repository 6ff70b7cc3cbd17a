/*
 * Performs one blocking HTTP call by driving libcurl, which is loaded with dlopen on first use,
 * through a chain of hops. perform checks the address of a hop, gives it a fresh Transfer, and
 * run_hop pumps libcurl until that hop ends or a limit stops it. Meanwhile libcurl's callbacks
 * feed header lines and body pieces to the Transfer, which picks where the body goes and records
 * why it stopped. A redirect with a Location is resolved here and sent round the same loop, so the
 * new target passes the address check before anything is sent to it.
 */
#include "base/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace base::http {
namespace {

// Uses the steady clock, so setting the system's time doesn't shorten or stretch a running
// time-out. The value has meaning only against another one from this function.
int64_t real_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Turns a start and a bound into the moment the bound runs out: 1000 and 500 give 1500. A bound of
// 0 or less gives the largest value, which the clock never reaches, so callers need no separate
// test for a time-out that is off. A sum that would overflow is held at that same value.
int64_t deadline_after(int64_t start, int64_t ms) {
    if (ms <= 0) {
        return std::numeric_limits<int64_t>::max();
    }
    return start > std::numeric_limits<int64_t>::max() - ms ? std::numeric_limits<int64_t>::max()
                                                            : start + ms;
}

// Changes ASCII letters alone, whatever the locale, which is what header names, schemes and host
// comparisons need; other bytes pass unchanged.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// libcurl draws a score of libraries in with it (TLS, LDAP, SSH, IDN...): linked with the
// program, every start would map and set them all up before its first window, though most runs
// talk to no server for a while, if at all. It is loaded at the first request instead.
struct Curl {
    // decltype takes just the function's type from the header and doesn't evaluate the name, so
    // the program gets no link-time need for libcurl. The same holds for the deleter types of the
    // unique_ptrs below.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
};

struct LoadedCurl {
    Curl api;
    std::string error;  // why it could not be loaded; empty when it was
};

// Loads the library once per process. The static's initialisation makes threads that arrive
// together wait for the first, so global_init runs once and before any other use. A failure is
// kept as well: later calls get the same error without another try. The library's handle is never
// closed, as the function pointers must stay valid.
const LoadedCurl& loaded_curl() {
    static const LoadedCurl loaded = [] {
        LoadedCurl out;
        // RTLD_NOW brings unresolved symbols to light here, as an error that can be reported,
        // instead of in the middle of a request. RTLD_LOCAL keeps libcurl's symbols from serving
        // libraries loaded later.
        void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            out.error = "The HTTP library (libcurl) could not be loaded: " +
                        std::string(why ? why : "not found") + ".";
            return out;
        }
        Curl& api = out.api;
        std::string missing;
        // The slot's own type F decides the cast, so a pointer can't get another function's
        // signature by a slip in the cast. Just the first missing name is kept for the error text.
        auto take = [&]<class F>(F& slot, const char* name) {
            slot = reinterpret_cast<F>(::dlsym(lib, name));
            if (!slot && missing.empty()) {
                missing = name;
            }
        };
        take(api.global_init, "curl_global_init");
        take(api.url, "curl_url");
        take(api.url_cleanup, "curl_url_cleanup");
        take(api.url_set, "curl_url_set");
        take(api.url_get, "curl_url_get");
        take(api.free, "curl_free");
        take(api.easy_getinfo, "curl_easy_getinfo");
        take(api.easy_init, "curl_easy_init");
        take(api.easy_cleanup, "curl_easy_cleanup");
        take(api.multi_init, "curl_multi_init");
        take(api.multi_cleanup, "curl_multi_cleanup");
        take(api.easy_setopt, "curl_easy_setopt");
        take(api.slist_append, "curl_slist_append");
        take(api.slist_free_all, "curl_slist_free_all");
        take(api.multi_add_handle, "curl_multi_add_handle");
        take(api.multi_perform, "curl_multi_perform");
        take(api.multi_poll, "curl_multi_poll");
        take(api.multi_info_read, "curl_multi_info_read");
        take(api.multi_remove_handle, "curl_multi_remove_handle");
        take(api.easy_strerror, "curl_easy_strerror");
        if (!missing.empty()) {
            out.error = "The HTTP library (libcurl) lacks " + missing + ".";
            return out;
        }
        api.global_init(CURL_GLOBAL_DEFAULT);
        return out;
    }();
    return loaded;
}

// Only past curl_missing() answering none.
const Curl& curl() {
    return loaded_curl().api;
}

// Why the HTTP library cannot be used; none once it is loaded and set up.
std::optional<std::string> curl_missing() {
    const LoadedCurl& l = loaded_curl();
    return l.error.empty() ? std::nullopt : std::optional<std::string>(l.error);
}

// Both parts are in lower case, so callers compare them directly. An IPv6 host keeps its brackets,
// which is why the loopback check looks for them.
struct UrlParts {
    std::string scheme;
    std::string host;
};

// Gives none for an address libcurl can't parse, for one without a scheme (the flags of 0 allow no
// guessing) and also when the library is missing. perform therefore asks curl_missing() first, so
// that none means a bad address there.
std::optional<UrlParts> parse_url(std::string_view url) {
    if (curl_missing()) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl().url(), curl().url_cleanup);
    if (!u || curl().url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    char* part = nullptr;
    if (curl().url_get(u.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    parts.scheme = lower(part);
    // The string belongs to libcurl and must go back through its own free; lower has copied it by
    // then.
    curl().free(part);
    if (curl().url_get(u.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    parts.host = lower(part);
    curl().free(part);
    return parts;
}

// Only the plain dotted form 127.a.b.c counts; other spellings of an address are refused rather
// than guessed at.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t end = host.find('.', i);
        if (end == std::string::npos) {
            end = host.size();
        }
        std::string_view part(host.data() + i, end - i);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != part.npos ||
            std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) {
            return false;
        }
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

// Setting a second address on a handle that already holds one makes libcurl resolve it against the
// first: from the path /a/b, a location of c leads to /a/c, while an absolute location replaces
// the base.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    if (curl_missing()) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl().url(), curl().url_cleanup);
    if (!u || curl().url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl().url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* out = nullptr;
    if (curl().url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string text(out);
    curl().free(out);
    return text;
}

// Other 3xx statuses, such as 304, don't count, so they reach the caller as ordinary replies.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop: a request and its reply, with the body going where its status sends it.
struct Transfer {
    Transfer(const Request& r, const std::filesystem::path* f, std::string h, int64_t start)
        : request(r), file(f), host(std::move(h)), start_ms(start) {}
    // Not copied, because libcurl's callbacks hold its address during the hop and its destructor
    // closes the file.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The request and the file's path are borrowed and must outlive the hop. start_ms is the start
    // of the whole call, not of this hop, so redirects share one budget for the total and the
    // header time-outs.
    const Request& request;
    const std::filesystem::path* file;
    std::string host;
    int64_t start_ms;

    Reply reply;
    bool headers_done = false;
    int64_t body_start_ms = 0;
    std::optional<uint64_t> total;
    uint64_t received = 0;

    // Stays undecided until the first body piece, when the status and headers are known. A reply
    // without a body may never leave that state, which perform allows for when it writes a file.
    enum class Sink { undecided, discard, memory, file, caller } sink = Sink::undecided;
    FILE* out = nullptr;
    // Tells a file this hop created or emptied from one that was there untouched; only the former
    // may be removed after a failure.
    bool file_opened = false;
    // Set by the callbacks or by the limit check. run_hop reports it ahead of libcurl's own error,
    // which would merely say that a callback refused the data.
    std::optional<std::string> stop_reason;

    ~Transfer() {
        if (out) {
            std::fclose(out);
        }
    }

    void on_header_line(std::string_view line, CURL* easy) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // A status line begins a new header block, so the headers of an interim reply such as 100
        // are dropped before those of the real one arrive.
        if (line.rfind("HTTP/", 0) == 0) {
            reply.headers.clear();
            return;
        }
        // The blank line ends a header block. With a status below 200 another block follows, so
        // the headers time-out keeps running; otherwise the body's clock starts here, even before
        // a body byte has come.
        if (line.empty()) {
            long status = 0;
            curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) {
                reply.status = status;
                headers_done = true;
                body_start_ms = real_ms();
                // libcurl gives -1 when the reply states no length; total then stays empty instead
                // of becoming a huge unsigned number.
                curl_off_t length = -1;
                curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (length >= 0) {
                    total = static_cast<uint64_t>(length);
                }
            }
            return;
        }
        auto colon = line.find(':');
        if (colon == line.npos) {
            return;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        // Repeated names stay as separate entries in the order they came. Storing the name in
        // lower case is what lets Reply::header compare it directly.
        reply.headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
    }

    // A redirect status without a Location has nowhere to lead, so it is final and goes to the
    // caller.
    bool final_reply() const {
        return !(is_redirect(reply.status) && reply.header("location").has_value());
    }

    // The order matters: a redirect's body is dropped first, and a file wins over on_data when
    // both are given. An error reply fails both ok() tests and lands in memory, so its text can be
    // read and a file isn't filled with an error page.
    void choose_sink() {
        if (!final_reply()) {
            sink = Sink::discard;
        } else if (file && reply.ok()) {
            sink = Sink::file;
        } else if (request.on_data && reply.ok()) {
            sink = Sink::caller;
        } else {
            sink = Sink::memory;
        }
    }

    bool open_file() {
        out = std::fopen(file->c_str(), "wb");
        if (!out) {
            stop_reason = "Couldn't write " + file->string() + ": " + std::strerror(errno) + ".";
            return false;
        }
        file_opened = true;
        return true;
    }

    // False stops the transfer.
    bool on_body(const char* data, size_t n) {
        // The first piece settles everything once. on_headers runs before the sink is chosen, so
        // when it refuses the reply no file has been created or emptied. A redirect's body never
        // reaches it.
        if (sink == Sink::undecided) {
            if (request.on_headers && final_reply()) {
                if (auto taken = request.on_headers(reply); !taken) {
                    stop_reason = taken.error();
                    return false;
                }
            }
            choose_sink();
            if (sink == Sink::file && !open_file()) {
                return false;
            }
        }
        if (sink == Sink::discard) {
            return true;
        }
        if (sink == Sink::caller) {
            if (auto taken = request.on_data(std::string_view(data, n)); !taken) {
                stop_reason = taken.error();
                return false;
            }
        } else if (sink == Sink::memory) {
            // Tested before the append, so the body never exceeds the limit: with a limit of 10
            // and 8 bytes held, a piece of 2 is taken and one of 3 stops the call.
            if (reply.body.size() + n > request.max_body_bytes) {
                stop_reason = "The answer from " + host + " is larger than " +
                              std::to_string(request.max_body_bytes) + " bytes.";
                return false;
            }
            reply.body.append(data, n);
        } else if (std::fwrite(data, 1, n, out) != n) {
            stop_reason = "Couldn't write " + file->string() + ": " + std::strerror(errno) + ".";
            return false;
        }
        received += n;
        // An error page is no progress of what was asked for.
        if (request.on_progress && reply.ok()) {
            request.on_progress(Progress{received, total});
        }
        return true;
    }

    // A reason to stop the running transfer now, if there is one.
    std::optional<std::string> check_limits() const {
        if (request.cancel && request.cancel->load()) {
            return "The request was cancelled.";
        }
        const int64_t now = real_ms();
        if (now >= deadline_after(start_ms, request.total_timeout_ms)) {
            return "The request to " + host + " took longer than " +
                   std::to_string(request.total_timeout_ms) + " ms.";
        }
        if (!headers_done && now >= deadline_after(start_ms, request.headers_timeout_ms)) {
            return "No answer from " + host + " within " +
                   std::to_string(request.headers_timeout_ms) + " ms.";
        }
        if (headers_done && now >= deadline_after(body_start_ms, request.body_timeout_ms)) {
            return "Reading the answer from " + host + " took longer than " +
                   std::to_string(request.body_timeout_ms) + " ms.";
        }
        return std::nullopt;
    }
};

size_t header_cb(char* data, size_t size, size_t n, void* user) {
    auto* pair = static_cast<std::pair<Transfer*, CURL*>*>(user);
    pair->first->on_header_line(std::string_view(data, size * n), pair->second);
    return size * n;
}

size_t write_cb(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Returning fewer bytes than were offered is how a write callback tells libcurl to abort the
    // transfer.
    return t->on_body(data, size * n) ? size * n : 0;
}

struct Hop {
    std::string url;
    std::string method;
    std::optional<std::string> body;
};

// Runs one hop to its end; the limits are checked between short waits so that cancel and the
// time-outs act within a fraction of a second.
std::filesystem::path authority_file(const Request& r) {
    if (!r.ca_file.empty()) {
        return r.ca_file;
    }
    const char* env = std::getenv("VYRE_CA_FILE");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path();
}

// Sends one request and blocks until it ends. Success means a whole reply of any status; the
// status is left to perform. hop must live through the call, as libcurl reads its body in place.
base::Status run_hop(Transfer& t, const Hop& hop) {
    const Request& r = t.request;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl().easy_init(),
                                                             curl().easy_cleanup);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl().multi_init(),
                                                                curl().multi_cleanup);
    if (!easy || !multi) {
        return base::err("The HTTP client couldn't start.");
    }
    CURL* e = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    // The header callback needs the easy handle as well, to ask for the status and length at the
    // end of a header block.
    std::pair<Transfer*, CURL*> header_user{&t, e};

    curl().easy_setopt(e, CURLOPT_URL, hop.url.c_str());
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by perform, not by libcurl, because each target must first pass
    // address_allowed.
    curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host asked for; VERIFYPEER alone checks just who
    // signed it.
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl().easy_setopt(e, CURLOPT_USERAGENT, r.user_agent.c_str());
    curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, header_cb);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, &header_user);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, write_cb);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (r.connect_timeout_ms > 0) {
        curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout_ms));
    }
    if (const auto ca = authority_file(r); !ca.empty()) {
        curl().easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    }
    // A proxy would carry a request meant for this machine elsewhere, in the clear.
    if (auto parts = parse_url(hop.url); parts && is_loopback_host(parts->host)) {
        curl().easy_setopt(e, CURLOPT_PROXY, "");
    }

    // HEAD needs NOBODY, or libcurl would wait for a body that never comes. A GET with a body
    // needs its name set by hand, since POSTFIELDS below would turn it into a POST.
    if (hop.method == "HEAD") {
        curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (hop.method != "GET" || hop.body) {
        curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    if (hop.body) {
        // libcurl doesn't copy these bytes. The size is given apart, so a body may hold zero
        // bytes.
        curl().easy_setopt(e, CURLOPT_POSTFIELDS, hop.body->data());
        curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(hop.body->size()));
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl().slist_free_all);
    bool has_accept = false;
    for (const auto& [name, value] : r.headers) {
        has_accept = has_accept || lower(name) == "accept";
        // The append returns the list's head, so the owner lets go of the old one and takes what
        // comes back. libcurl doesn't copy the list either: it must live until the handle is
        // removed.
        headers.reset(curl().slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    // The request carries the caller's headers and nothing of libcurl's own choosing.
    if (!has_accept) {
        // A name with a colon and no value makes libcurl leave out the header it would add itself.
        // For Expect this avoids the wait for an interim 100 reply before a large body is sent.
        headers.reset(curl().slist_append(headers.release(), "Accept:"));
    }
    headers.reset(curl().slist_append(headers.release(), "Expect:"));
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    curl().multi_add_handle(multi.get(), e);
    int running = 1;
    // Callbacks run inside multi_perform, on this thread. The limits are tested after it even when
    // the transfer has just ended, so a reply completed past its deadline still fails. The poll
    // wakes on network activity or after 50 ms, which bounds how long a cancel goes unseen.
    while (running) {
        if (curl().multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        if (!t.stop_reason) {
            t.stop_reason = t.check_limits();
        }
        if (t.stop_reason) {
            break;
        }
        if (running) {
            curl().multi_poll(multi.get(), nullptr, 0, 50, nullptr);
        }
    }
    CURLcode code = CURLE_OK;
    int left = 0;
    // The result must be copied out before the handle is removed, as the message doesn't outlive
    // that.
    while (CURLMsg* msg = curl().multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) {
            code = msg->data.result;
        }
    }
    curl().multi_remove_handle(multi.get(), e);
    if (t.stop_reason) {
        return base::err(*t.stop_reason);
    }
    // Without a stop reason, the loop is left early only when multi_perform itself failed.
    if (running) {
        return base::err("The HTTP client failed while talking to " + t.host + ".");
    }
    if (code != CURLE_OK) {
        // The buffer holds the more exact text, but libcurl may leave it empty; the general text
        // for the code then stands in.
        std::string detail = errbuf[0] ? errbuf : curl().easy_strerror(code);
        if (code == CURLE_PARTIAL_FILE) {
            return base::err("The connection to " + t.host +
                             " closed before the whole answer came (" + detail + ").");
        }
        if (code == CURLE_PEER_FAILED_VERIFICATION) {
            return base::err("The certificate of " + t.host + " isn't trusted (" + detail + ").");
        }
        if (code == CURLE_SSL_CACERT_BADFILE) {
            return base::err("The trusted authorities of " + authority_file(r).string() +
                             " couldn't be read (" + detail + ").");
        }
        return base::err(detail);
    }
    return {};
}

// Runs the call hop by hop; file is null when the body isn't meant for one. The clock is read
// once, before the first hop, and hop carries the address, method and body that a redirect may
// change.
base::Result<Reply> perform(const Request& r, const std::filesystem::path* file) {
    if (auto missing = curl_missing()) {
        return base::err(*missing);
    }
    const int64_t start = real_ms();
    Hop hop{r.url, r.method, r.body};
    for (int redirects = 0;; ++redirects) {
        auto parts = parse_url(hop.url);
        if (!parts) {
            return base::err("\"" + hop.url + "\" is not a valid address.");
        }
        if (!address_allowed(hop.url)) {
            // The address alone could carry a secret in its query, so only its host is named.
            return base::err("Refused to send a request to " + parts->scheme + "://" + parts->host +
                             ": only https, or plain http to this machine, is allowed.");
        }
        // A new Transfer per hop keeps a redirect's headers, status and sink out of the next
        // reply.
        Transfer t(r, file, parts->host, start);
        auto done = run_hop(t, hop);
        if (!done) {
            // Closed before the file is removed, and cleared so that the destructor doesn't close
            // it a second time.
            if (t.out) {
                std::fclose(t.out);
                t.out = nullptr;
            }
            if (t.file_opened) {
                std::error_code ec;
                std::filesystem::remove(*file, ec);
            }
            return base::err(done.error());
        }
        if (t.final_reply()) {
            if (file && t.reply.ok()) {
                // A successful reply with an empty body may never have reached on_body, so the
                // file is created or emptied here.
                if (!t.file_opened && !t.open_file()) {
                    return base::err(*t.stop_reason);
                }
                FILE* out = t.out;
                // Cleared first, because fclose ends the stream even when it fails. Its result
                // counts: buffered data is written out at this point, so a full disk may show up
                // only now.
                t.out = nullptr;
                if (std::fclose(out) != 0) {
                    std::error_code ec;
                    std::filesystem::remove(*file, ec);
                    return base::err("Couldn't write " + file->string() + ": " +
                                     std::strerror(errno) + ".");
                }
            }
            t.reply.url = hop.url;
            return std::move(t.reply);
        }
        // The counter holds the redirects already followed. With a maximum of 5, six requests may
        // be sent and a redirect from the sixth fails; with 0 the first redirect does.
        if (redirects >= r.max_redirects) {
            return base::err("Too many redirects from \"" + r.url + "\".");
        }
        // The header is there for certain: final_reply() was false, which requires a Location.
        auto next = resolve_location(hop.url, *t.reply.header("location"));
        if (!next) {
            return base::err("A redirect from \"" + hop.url + "\" gave an invalid address.");
        }
        // As browsers do: a See Other, and a POST moved by 301 or 302, continue as a GET.
        if (t.reply.status == 303 ||
            ((t.reply.status == 301 || t.reply.status == 302) && hop.method == "POST")) {
            // A PUT answered by 303 goes on as a GET and a HEAD stays a HEAD. The body goes with
            // the old method; 307 and 308 skip this block and repeat both.
            hop.method = hop.method == "HEAD" ? "HEAD" : "GET";
            hop.body.reset();
        }
        hop.url = *next;
    }
}

}  // namespace

// Finds a name in any case, as the stored ones are already in lower case. Of repeated headers the
// first answers.
std::optional<std::string> Reply::header(std::string_view name) const {
    const std::string wanted = lower(std::string(name));
    for (const auto& [key, value] : headers) {
        if (key == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

// perform applies this to the first address and to each redirect's. An address that can't be
// parsed is refused.
bool address_allowed(std::string_view url) {
    auto parts = parse_url(url);
    if (!parts) {
        return false;
    }
    if (parts->scheme == "https") {
        return true;
    }
    return parts->scheme == "http" && is_loopback_host(parts->host);
}

base::Result<Reply> fetch(const Request& request) {
    return perform(request, nullptr);
}

base::Result<Reply> fetch_to_file(const Request& request, const std::filesystem::path& path) {
    // A pointer to the caller's path is enough, since perform returns only once the call is over.
    return perform(request, &path);
}

std::string without_addresses(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t sep = text.find("://", i);
        if (sep == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        // Walks back from the separator over the characters a scheme may hold. With the separator
        // at 4 and a space at 2, begin stops at 3. The bound i keeps it out of text already dealt
        // with.
        size_t begin = sep;
        while (begin > i &&
               (std::isalnum(static_cast<unsigned char>(text[begin - 1])) ||
                text[begin - 1] == '+' || text[begin - 1] == '-' || text[begin - 1] == '.'))
            --begin;
        // An address runs to the next space or quote, or to the end of the text, so its query goes
        // with it.
        size_t end = sep + 3;
        while (end < text.size() && text[end] != ' ' && text[end] != '"' && text[end] != '\'')
            ++end;
        // Punctuation that ends the sentence belongs to the sentence.
        while (end > sep + 3 && (text[end - 1] == '.' || text[end - 1] == ',' ||
                                 text[end - 1] == ':' || text[end - 1] == ';'))
            --end;
        out.append(text.substr(i, begin - i));
        out.append("the address");
        i = end;
    }
    return out;
}

}  // namespace base::http
