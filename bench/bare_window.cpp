// The yardstick for start-up, memory and idle CPU: a bare engine window showing a one-word page,
// with the framework's engine switches and the size of the shell's full-screen views.
// `bare_window ADDRESS COUNT` loads COUNT views of ADDRESS instead, stacked in the window, the
// first one shown: the yardstick of a browser with COUNT tabs of one site, which shows one.
// `bare_window ADDRESS COUNT WIDTHxHEIGHT` makes the window that size instead of the screen's, the
// yardstick of a program window of that size.
#include <QApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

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
