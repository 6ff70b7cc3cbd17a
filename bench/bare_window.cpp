// The yardstick for start-up, memory and idle CPU: a bare engine window showing a one-word page,
// with the framework's engine switches and the size of the shell's full-screen views.
#include <QApplication>
#include <QScreen>
#include <QWebEngineView>

#include "bench/bare_engine.h"

int main(int argc, char** argv) {
    bench::use_framework_switches();

    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
    // One word, so that the page has a contentful paint to time where the shell's view has one.
    view.setHtml("<!doctype html><html><head><title>bare</title></head><body>bare</body></html>");
    view.show();
    return app.exec();
}
