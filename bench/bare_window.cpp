// The yardstick for start-up: a bare engine window showing an empty page, nothing else.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.setHtml("<!doctype html><html><head><title>bare</title></head><body></body></html>");
    view.show();
    return app.exec();
}
