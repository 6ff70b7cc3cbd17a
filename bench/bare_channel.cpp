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

#include "bench/bare_engine.h"

class Bare : public QObject {
    Q_OBJECT
  public Q_SLOTS:
    QString appVersion() const { return QStringLiteral("0.3.20"); }
};

int main(int argc, char** argv) {
    bench::use_framework_switches();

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
