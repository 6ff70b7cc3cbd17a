// The yardstick for the desktop at idle: three frameless engine windows of the bar's, the dock's
// and what's new's sizes, whose pages do the desktop's visible work at its rates and nothing
// else, over the engine's own web channel:
//   - the bar: a statistics sample every 2 s (the machine's processor, memory and network, read
//     as the shell reads them) shown as processor, memory and network texts and two meters, the
//     processor's percent counting in the bar's four steps, and the clock's changing digits
//     rolled in at each minute;
//   - the dock: one round trip every 3 s asking for the running windows, answered with the list
//     in LISTFILE, drawn again only when it changed;
//   - what's new: its text, still.
// The pages are one site, served by a scheme of the anchor's own, so that the engine keeps them
// in one renderer as it keeps the shell's pages of its one site.
// `bare_desk BARWxH DOCKWxH NEWWxH LISTFILE`
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "bench/bare_channel.h"
#include "bench/bare_engine.h"

namespace {

// Busy and all jiffies of the processor, from its first line.
std::pair<uint64_t, uint64_t> cpu_times() {
    std::ifstream in("/proc/stat");
    std::string name;
    uint64_t idle_all = 0;
    uint64_t total = 0;
    in >> name;
    // The eight fields are user, nice, system, idle, iowait, irq, softirq and steal. The guest
    // times after them are already counted in user and nice, so they are left out of the total.
    for (int i = 0; i < 8; ++i) {
        uint64_t v = 0;
        in >> v;
        total += v;
        // Waiting for input or output counts as idle.
        if (i == 3 || i == 4)
            idle_all += v;
    }
    // Idle time comes first and the total second; sample() relies on this order.
    return {idle_all, total};
}

// Used and total memory in bytes, where used is whatever the kernel does not report as available,
// so caches it can give back do not count.
std::pair<uint64_t, uint64_t> memory_bytes() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t total = 0;
    uint64_t available = 0;
    uint64_t v = 0;
    std::string unit;
    // Reads a key, a number and a unit at a time, and stops where lines without a unit break that
    // pattern. The two keys wanted stand near the top, before any such line.
    while (in >> key >> v >> unit) {
        // The kernel's kB are units of 1024 bytes.
        if (key == "MemTotal:")
            total = v * 1024;
        else if (key == "MemAvailable:")
            available = v * 1024;
    }
    // The numbers are unsigned, so the test keeps the difference from wrapping below 0.
    return {total > available ? total - available : 0, total};
}

// Bytes received and sent by every interface but the loopback.
std::pair<uint64_t, uint64_t> network_bytes() {
    std::ifstream in("/proc/net/dev");
    std::string line;
    uint64_t down = 0;
    uint64_t up = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        // The two heading lines have no colon and are passed over here.
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Names are padded with blanks on the left, which would hide "lo" from the test below.
        name.erase(0, name.find_first_not_of(' '));
        if (name == "lo")
            continue;
        std::istringstream fields(line.substr(colon + 1));
        // Eight receive fields come first, then the transmit fields, so f[0] is bytes received and
        // f[8] bytes sent.
        uint64_t f[9] = {};
        for (auto& x : f)
            fields >> x;
        down += f[0];
        up += f[8];
    }
    return {down, up};
}

// Both the timer's interval and the time the network rates are divided by, so the two stay in
// step.
constexpr int k_sample_ms = 2000;

// The desk's three pages, by path, at bare://desk/.
class Pages : public QWebEngineUrlSchemeHandler {
  public:
    // A page must be added before a view is sent to its path, or the request fails as not found.
    void add(const QString& path, const QString& html) { pages_[path] = html.toUtf8(); }
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // Looked up by path alone, such as "/0" for the bar; a query or fragment makes no
        // difference.
        const auto it = pages_.find(job->requestUrl().path());
        if (it == pages_.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job is the buffer's parent, so the buffer lives while the reply is read and goes
        // with the job.
        auto* body = new QBuffer(job);
        body->setData(it->second);
        body->open(QIODevice::ReadOnly);
        job->reply("text/html", body);
    }

  private:
    std::map<QString, QByteArray> pages_;
};

// The native object behind the pages' channel. The bar listens to stats, which the timer sends
// out, and the dock calls runningWindows. All of it runs on the main thread's event loop, so the
// fields need no lock.
class Desk : public QObject {
    Q_OBJECT
  public:
    explicit Desk(QString list) : list_(std::move(list)) {
        // First readings, so that the first sample, one interval later, already has something to
        // be compared with.
        cpu_ = cpu_times();
        net_ = network_bytes();
        timer_.setInterval(k_sample_ms);
        connect(&timer_, &QTimer::timeout, this, &Desk::sample);
        timer_.start();
    }
  public Q_SLOTS:
    // The list is read once at the start and stays the same, so the dock draws it on its first
    // answer and then only makes the round trip.
    QString runningWindows() const { return list_; }
  Q_SIGNALS:
    // The payload is JSON text, whose keys must match those show() reads in the bar's script.
    void stats(const QString& payload);

  private:
    // The kernel's counters only grow from boot, so load and rates come from the difference to the
    // last sample, while memory is taken as it stands.
    void sample() {
        const auto cpu = cpu_times();
        const auto net = network_bytes();
        const auto [used, total] = memory_bytes();
        // A counter that went back counts as no change, since an unsigned difference would wrap to
        // a huge number.
        const double all = cpu.second > cpu_.second ? double(cpu.second - cpu_.second) : 0.0;
        const double idle = cpu.first > cpu_.first ? double(cpu.first - cpu_.first) : 0.0;
        // With 400 jiffies passed, 300 of them idle, the load is 100 * (1 - 300 / 400) = 25.0.
        // When no time was counted it is 0, which avoids a division by zero.
        const double load = all > 0 ? 100.0 * (1.0 - idle / all) : 0.0;
        const double seconds = k_sample_ms / 1000.0;
        const auto rate = [&](uint64_t now, uint64_t before) {
            // 4096 more bytes over the 2 s make 2048 a second. The sum over the interfaces drops
            // when one goes away, and the rate is then 0.
            return static_cast<uint64_t>(double(now > before ? now - before : 0) / seconds);
        };
        // Room for the keys, the percent and four numbers of 20 digits, the longest a 64-bit value
        // has.
        char text[256];
        std::snprintf(text, sizeof text,
                      "{\"cpu\":%.1f,\"ramUsed\":%llu,\"ramTotal\":%llu,\"netDown\":%llu,"
                      "\"netUp\":%llu}",
                      load, static_cast<unsigned long long>(used),
                      static_cast<unsigned long long>(total),
                      static_cast<unsigned long long>(rate(net.first, net_.first)),
                      static_cast<unsigned long long>(rate(net.second, net_.second)));
        // Kept only after the rates above have used the old readings.
        cpu_ = cpu;
        net_ = net;
        Q_EMIT stats(QString::fromLatin1(text));
    }

    QString list_;
    QTimer timer_;
    // The last readings, as {idle, total} jiffies and {received, sent} bytes.
    std::pair<uint64_t, uint64_t> cpu_;
    std::pair<uint64_t, uint64_t> net_;
};

// Shared by all three pages. The digit animation starts whenever a .digit element is put in, so
// the clock rolls a digit just by replacing its element.
constexpr const char* k_style =
    "<style>html,body{margin:0;height:100%;overflow:hidden;font:13px system-ui,sans-serif;"
    "color:#eee;background:#1c1c22}"
    ".row{display:flex;align-items:center;gap:10px;height:100%;padding:0 10px}"
    ".mod{position:relative;padding:0 8px;height:100%;display:flex;align-items:center}"
    ".meter{position:absolute;left:6px;right:6px;bottom:1px;height:2px;border-radius:1px;"
    "background:rgba(255,255,255,.1)}"
    ".meter>span{display:block;height:100%;border-radius:1px;background:#6aa7ff}"
    ".digit{display:inline-block;animation:digit-roll .256s cubic-bezier(.16,1,.3,1) both}"
    "@keyframes digit-roll{from{opacity:0;transform:translateY(-60%)}}"
    ".app{width:44px;height:44px;border-radius:10px;background:#2c2c36;overflow:hidden;"
    "font-size:10px}"
    "</style>";

// The bar's figures as the bar writes them: bytes in its units, the percent counting in four
// steps along the ease-out curve over 450 ms when its text changes.
constexpr const char* k_bar_script = R"JS(
const $ = (s) => document.querySelector(s);
const units = ['B', 'KB', 'MB', 'GB', 'TB'];
const bytes = (n) => { let i = 0; while (n >= 1024 && i < units.length - 1) { n /= 1024; i++; }
  return `${i ? n.toFixed(1) : Math.round(n)} ${units[i]}`; };
let shown = 0, timer = null;
const stepAt = (n) => 450 * (1 - (1 - n / 4) ** (1 / 3));
function count(to) {
  clearTimeout(timer);
  const from = shown;
  if (Math.round(from) === Math.round(to)) { shown = to; return; }
  let n = 0;
  const tick = () => {
    n += 1;
    const u = stepAt(n) / 450;
    shown = n >= 4 ? to : from + (to - from) * (1 - (1 - u) ** 3);
    $('#cpu').textContent = `${Math.round(shown)}%`;
    if (n < 4) timer = setTimeout(tick, stepAt(n + 1) - stepAt(n));
  };
  timer = setTimeout(tick, stepAt(1));
}
const width = (share) => `${Math.round(Math.min(100, Math.max(0, share * 100)))}%`;
function show(s) {
  count(s.cpu);
  $('#cpu-meter').style.width = width(s.cpu / 100);
  $('#ram').textContent = `${(s.ramUsed / 1024 ** 3).toFixed(1)}G`;
  $('#ram-meter').style.width = width(s.ramTotal ? s.ramUsed / s.ramTotal : 0);
  $('#down').textContent = `${bytes(s.netDown)}/s `;
  $('#up').textContent = `${bytes(s.netUp)}/s`;
}
// Only the digits that changed are put in again, and so roll in.
let time = '';
function clock() {
  const now = new Date();
  const next = `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
  const box = $('#clock');
  [...next].forEach((c, i) => {
    if (time[i] === c) return;
    const digit = document.createElement('span');
    digit.className = 'digit';
    digit.textContent = c;
    if (box.children[i]) box.replaceChild(digit, box.children[i]);
    else box.appendChild(digit);
  });
  time = next;
  setTimeout(clock, 60000 - (Date.now() % 60000));
}
clock();
bareReady.then((desk) => desk.stats.connect((text) => show(JSON.parse(text))));
)JS";

// Asks every 3 s, the first time 3 s after the channel is ready. The answer is compared as text,
// so an unchanged list costs no parsing or drawing; JSON that is not an array empties the row.
// Titles go in as textContent and so are never read as markup.
constexpr const char* k_dock_script = R"JS(
let last = '';
function draw(list) {
  const row = document.querySelector('.row');
  row.replaceChildren(...list.map((w) => {
    const b = document.createElement('button');
    b.className = 'app';
    b.title = String(w.title ?? '');
    b.textContent = String(w.title ?? '').slice(0, 2);
    return b;
  }));
}
bareReady.then((desk) => setInterval(() => desk.runningWindows((text) => {
  if (text === last) return;
  last = text;
  const list = JSON.parse(text);
  draw(Array.isArray(list) ? list : []);
}), 3000));
)JS";

// Builds a whole page. The script stands last in the body, so the elements it looks up already
// exist when it runs.
QString page(const char* title, const QString& body, const char* script) {
    // One arg call fills in all four places in a single pass, so a percent sign inside the style
    // or the script is not taken for a place marker.
    return QStringLiteral(
               "<!doctype html><html><head><title>%1</title>%2</head><body>%3"
               "<script>%4</script></body></html>")
        .arg(QLatin1String(title), QLatin1String(k_style), body, QString::fromUtf8(script));
}

// Reads a size such as "1920x32". Each side must be from 1 to 16384; otherwise it returns false
// and leaves size as it was.
bool parse_size(const char* text, QSize& size) {
    int w = 0;
    int h = 0;
    if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    size = QSize(w, h);
    return true;
}

}  // namespace

// Checks the arguments, registers the scheme, then sets up the page handler, the channel and the
// three windows before entering the event loop. It returns 2 for bad arguments or an unreadable
// list, and 1 when the channel library cannot be loaded.
int main(int argc, char** argv) {
    bench::use_framework_switches();
    QSize sizes[3];
    // The count is tested first, so no argument is read that was not given.
    if (argc != 5 || !parse_size(argv[1], sizes[0]) || !parse_size(argv[2], sizes[1]) ||
        !parse_size(argv[3], sizes[2])) {
        std::fprintf(stderr, "usage: bare_desk BARWxH DOCKWxH NEWWxH LISTFILE\n");
        return 2;
    }
    QFile list_file(QString::fromLocal8Bit(argv[4]));
    if (!list_file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the window list could not be read\n");
        return 2;
    }
    const QString list = QString::fromUtf8(list_file.readAll());

    // Qt wants custom schemes registered before the application object is made, so this cannot
    // move below it.
    QWebEngineUrlScheme scheme("bare");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);
    Pages served;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("bare", &served);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Made after the application, because its timer starts in the constructor and needs the event
    // loop.
    Desk desk(list);
    QWebChannel channel;
    // The name must be the one the ready line takes from c.objects.
    channel.registerObject(QStringLiteral("desk"), &desk);
    // The channel's handshake is asynchronous, so the pages wait on this promise instead of using
    // the object at once.
    const QString ready = QStringLiteral(
        "window.bareReady = new Promise((resolve) => new QWebChannel(qt.webChannelTransport, "
        "(c) => resolve(c.objects.desk)));");

    // In the order of sizes, at and views: bar, dock, what's new.
    const QString pages[3] = {
        page("bar",
             QStringLiteral(
                 "<div class=row><span class=mod id=clock></span><span style=flex:1></span>"
                 "<span class=mod>&darr;<span id=down></span>&uarr;<span id=up></span></span>"
                 "<span class=mod>CPU&nbsp;<span id=cpu>0%</span><span class=meter><span "
                 "id=cpu-meter></span></span></span>"
                 "<span class=mod>RAM&nbsp;<span id=ram></span><span class=meter><span "
                 "id=ram-meter></span></span></span></div>"),
             k_bar_script),
        page("dock", QStringLiteral("<div class=row></div>"), k_dock_script),
        page("whatsnew",
             QStringLiteral("<div style=padding:24px><h1>What's new</h1><p>This release brings "
                            "a new look to the bar, the dock and the launcher.</p></div>"),
             ""),
    };
    // The bar sits in the top left corner, the dock at the middle of the bottom edge, and what's
    // new in the centre. On a 1920x1080 screen a 600x64 dock starts at 959 - 300 = 659 and 1079 -
    // 64 = 1015.
    const QPoint at[3] = {
        screen.topLeft(),
        QPoint(screen.center().x() - sizes[1].width() / 2, screen.bottom() - sizes[1].height()),
        screen.center() - QPoint(sizes[2].width() / 2, sizes[2].height() / 2),
    };
    // Declared last, so the views are destroyed before the channel, the desk and the page handler
    // they use.
    std::unique_ptr<QWebEngineView> views[3];
    for (int i = 0; i < 3; ++i) {
        views[i] = std::make_unique<QWebEngineView>();
        auto& view = *views[i];
        view.setWindowFlag(Qt::FramelessWindowHint);
        view.setGeometry(QRect(at[i], sizes[i]));
        // Only the bar and the dock talk to the desk; what's new gets neither library nor channel.
        if (i < 2) {
            // Has to come before setUrl, as the library is injected when the document is created.
            if (!bench::add_channel_library(view.page(), ready))
                return 1;
            view.page()->setWebChannel(&channel);
        }
        const QString path = QStringLiteral("/%1").arg(i);
        // Added before setUrl below, which leads to the request for it.
        served.add(path, pages[i]);
        view.setUrl(QUrl(QStringLiteral("bare://desk") + path));
        view.show();
    }
    return app.exec();
}

#include "bare_desk.moc"
