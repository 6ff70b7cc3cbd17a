#pragma once
// The engine's own web channel library, put into a page before its scripts run, with `ready`
// (a script line) run once it is in: nothing of ours between the page and the native object.
#include <QFile>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace bench {

inline bool add_channel_library(QWebEnginePage* page, const QString& ready) {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        return false;
    QWebEngineScript script;
    script.setName(QStringLiteral("bare-channel"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(QString::fromUtf8(library.readAll()) + QStringLiteral("\n") + ready +
                         QStringLiteral("\n"));
    page->scripts().insert(script);
    return true;
}

}  // namespace bench
