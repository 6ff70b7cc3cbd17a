// The yardstick for start-up, memory and idle CPU: a bare engine window showing an empty page,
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
    view.setHtml("<!doctype html><html><head><title>bare</title></head><body></body></html>");
    view.show();
    return app.exec();
}
