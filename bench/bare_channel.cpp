// The yardstick for the command bridge: one object with one method over the engine's own web
// channel and its own page library, nothing of ours in between.
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdlib>
#include <string>

#include "framework/qt/engine_switches.h"

class Bare : public QObject {
    Q_OBJECT
  public Q_SLOTS:
    QString appVersion() const { return QStringLiteral("0.3.20"); }
};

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

    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QWebEngineScript script;
    script.setName(QStringLiteral("bare-channel"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(
        QString::fromUtf8(library.readAll()) +
        QStringLiteral("\nwindow.bareReady = new Promise((resolve) => new QWebChannel("
                       "qt.webChannelTransport, (c) => resolve(c.objects.bare)));\n"));
    view.page()->scripts().insert(script);

    Bare bare;
    QWebChannel channel;
    channel.registerObject(QStringLiteral("bare"), &bare);
    view.page()->setWebChannel(&channel);

    view.setHtml("<!doctype html><html><head><title>bare</title></head><body></body></html>");
    view.show();
    return app.exec();
}

#include "bare_channel.moc"
