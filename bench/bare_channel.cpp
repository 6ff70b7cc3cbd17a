// The yardstick for the command bridge: one object with one method over the engine's own web
// channel and its own page library, nothing of ours in between.
#include <QApplication>
#include <QScreen>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "bench/bare_channel.h"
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

    if (!bench::add_channel_library(
            view.page(),
            QStringLiteral("window.bareReady = new Promise((resolve) => new QWebChannel("
                           "qt.webChannelTransport, (c) => resolve(c.objects.bare)));")))
        return 1;

    Bare bare;
    QWebChannel channel;
    channel.registerObject(QStringLiteral("bare"), &bare);
    view.page()->setWebChannel(&channel);

    view.setHtml("<!doctype html><html><head><title>bare</title></head><body></body></html>");
    view.show();
    return app.exec();
}

#include "bare_channel.moc"
