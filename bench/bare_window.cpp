// The yardstick for start-up, memory and idle CPU: a bare engine window showing a one-word page,
// with the framework's engine switches and the size of the shell's full-screen views.
// `bare_window ADDRESS COUNT` loads COUNT views of ADDRESS instead, stacked in the window, the
// first one shown: the yardstick of a browser with COUNT tabs of one site, which shows one.
// `bare_window ADDRESS COUNT WIDTHxHEIGHT` makes the window that size instead of the screen's, the
// yardstick of a program window of that size.
// `bare_window --second WIDTH HEIGHT` shows the one-word window, and on each line read from its
// standard input opens another frameless window of that size along the top edge, first printing
// "opening MS" (the wall clock in milliseconds): the yardstick of a running engine opening a
// window, as the shell opens its bar past the sign-in gate.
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
#include <vector>

#include "bench/bare_engine.h"

int main(int argc, char** argv) {
    bench::use_framework_switches();

    QApplication app(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (argc == 1) {
        QWebEngineView view;
        view.setWindowFlag(Qt::FramelessWindowHint);
        view.setGeometry(screen);
        // One word, so that the page has a contentful paint to time where the shell's view has
        // one.
        view.setHtml(
            "<!doctype html><html><head><title>bare</title></head><body>bare</body></html>");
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
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
                input.setEnabled(false);
                return;
            }
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::printf("opening %.3f\n", static_cast<double>(now.count()) / 1000.0);
            std::fflush(stdout);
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
        std::fprintf(stderr, "usage: bare_window [ADDRESS [COUNT 1..100 [WIDTHxHEIGHT]]]\n");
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
