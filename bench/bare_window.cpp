// The yardstick for start-up, memory and idle CPU: a bare engine window showing a one-word page,
// with the framework's engine switches and the size of the shell's full-screen views.
#include <QApplication>
#include <QScreen>
#include <QWebEngineView>
#include <cstdlib>
#include <string>

#include "framework/qt/engine_switches.h"

int main(int argc, char** argv) {
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? std::string(given) + " " : std::string();
    flags += fw::qt::k_engine_flags;
    if (const char* v = std::getenv("VYRE_NO_SANDBOX"); v && std::string(v) == "1") {
        flags += " --no-sandbox";
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);

    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
    // One word, so that the page has a contentful paint to time where the shell's view has one.
    view.setHtml("<!doctype html><html><head><title>bare</title></head><body>bare</body></html>");
    view.show();
    return app.exec();
}
