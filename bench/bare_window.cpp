// The yardstick for start-up, memory and idle CPU: a bare engine window showing a one-word page,
// with the framework's engine switches and the size of the shell's full-screen views.
// `bare_window ADDRESS COUNT` loads COUNT views of ADDRESS instead, stacked in the window, the
// first one shown: the yardstick of a browser with COUNT tabs of one site, which shows one.
// `bare_window ADDRESS COUNT WIDTHxHEIGHT` makes the window that size instead of the screen's, the
// yardstick of a program window of that size.
// `bare_window --second WIDTH HEIGHT` shows the one-word window, and on each line read from its
// standard input hashes the line as the sign-in gate hashes a new unlock code, then opens another
// frameless window of that size along the top edge, first printing "opening MS" (the wall clock
// in milliseconds): the yardstick of a running engine doing the gate's one required piece of work
// and opening a window, as the shell opens its bar past the gate.
// `bare_window --windows WxH[,WxH...]` opens one frameless window of each size instead, each with
// the one-word page: the yardstick of the shell's desktop, whose windows are each a view.
#include <unistd.h>
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/phc.h"
#include "bench/bare_engine.h"

namespace {

// One word, so that the page has a contentful paint to time where the shell's view has one.
constexpr const char* k_page =
    "<!doctype html><html><head><title>bare</title></head><body>bare</body></html>";

// "WxH,WxH": each size between 1 and 16384, at most 16 of them; nothing when the text is not so.
std::optional<std::vector<QSize>> parse_sizes(const char* text) {
    std::vector<QSize> sizes;
    const QStringList parts = QString::fromLocal8Bit(text).split(',');
    for (const QString& part : parts) {
        const QStringList wh = part.split('x');
        bool w_ok = false;
        bool h_ok = false;
        const int w = wh.size() == 2 ? wh[0].toInt(&w_ok) : 0;
        const int h = wh.size() == 2 ? wh[1].toInt(&h_ok) : 0;
        if (!w_ok || !h_ok || w < 1 || h < 1 || w > 16384 || h > 16384)
            return std::nullopt;
        sizes.emplace_back(w, h);
    }
    if (sizes.empty() || sizes.size() > 16)
        return std::nullopt;
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    bench::use_framework_switches();

    std::optional<std::vector<QSize>> sizes;
    if (argc >= 2 && std::strcmp(argv[1], "--windows") == 0) {
        sizes = argc == 3 ? parse_sizes(argv[2]) : std::nullopt;
        if (!sizes) {
            std::fprintf(stderr, "usage: bare_window --windows WxH[,WxH...] (at most 16)\n");
            return 2;
        }
    }

    QApplication app(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (sizes) {
        std::vector<std::unique_ptr<QWebEngineView>> views;
        for (const QSize& size : *sizes) {
            auto view = std::make_unique<QWebEngineView>();
            view->setWindowFlag(Qt::FramelessWindowHint);
            view->setGeometry(QRect(screen.topLeft(), size));
            view->setHtml(k_page);
            view->show();
            views.push_back(std::move(view));
        }
        return app.exec();
    }
    if (argc == 1) {
        QWebEngineView view;
        view.setWindowFlag(Qt::FramelessWindowHint);
        view.setGeometry(screen);
        view.setHtml(k_page);
        view.show();
        return app.exec();
    }
    if (std::strcmp(argv[1], "--second") == 0) {
        const int width = argc == 4 ? std::atoi(argv[2]) : 0;
        const int height = argc == 4 ? std::atoi(argv[3]) : 0;
        if (width < 1 || height < 1 || width > 10000 || height > 10000) {
            std::fprintf(stderr, "usage: bare_window --second WIDTH HEIGHT\n");
            return 2;
        }
        QWebEngineView first;
        first.setWindowFlag(Qt::FramelessWindowHint);
        first.setGeometry(screen);
        first.setHtml(
            "<!doctype html><html><head><title>bare</title></head><body>bare</body></html>");
        first.show();
        std::vector<std::unique_ptr<QWebEngineView>> opened;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buf[256];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) {
                input.setEnabled(false);
                return;
            }
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::printf("opening %.3f\n", static_cast<double>(now.count()) / 1000.0);
            std::fflush(stdout);
            std::string_view code(buf, static_cast<size_t>(got));
            while (!code.empty() && (code.back() == '\n' || code.back() == '\r'))
                code.remove_suffix(1);
            if (!base::phc_hash(code)) {
                std::fprintf(stderr, "the code could not be hashed\n");
                return;
            }
            auto view = std::make_unique<QWebEngineView>();
            view->setWindowFlag(Qt::FramelessWindowHint);
            view->setGeometry(screen.x(), screen.y(), width, height);
            view->setHtml(
                "<!doctype html><html><head><title>second</title></head>"
                "<body>second</body></html>");
            view->show();
            opened.push_back(std::move(view));
        });
        return app.exec();
    }
    const QUrl address(QString::fromLocal8Bit(argv[1]));
    const int count = argc > 2 ? std::atoi(argv[2]) : 1;
    int width = screen.width();
    int height = screen.height();
    const bool sized = argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) == 2 &&
                       width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (argc > 4 || (argc > 3 && !sized) || !address.isValid() || address.scheme().isEmpty() ||
        count < 1 || count > 100) {
        std::fprintf(
            stderr,
            "usage: bare_window [ADDRESS [COUNT 1..100 [WIDTHxHEIGHT]] | --windows WxH[,WxH...] | "
            "--second WIDTH HEIGHT]\n");
        return 2;
    }
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(sized ? QRect(screen.topLeft(), QSize(width, height)) : screen);
    for (int i = 0; i < count; ++i) {
        auto* view = new QWebEngineView(&window);
        view->setGeometry(0, 0, width, height);
        view->load(address);
        view->setVisible(i == 0);
    }
    window.show();
    return app.exec();
}
