#pragma once
// How the shell and the browser draw their web views on this machine, set before the first window.
#include <QQuickWindow>
#include <cstdlib>

namespace fw::qt {

// The views are drawn by the scene graph in software: this machine has no graphics processor,
// and its software GL stack would put its heap, its threads and a read-back of each frame under
// every window, and redraw the whole window for a spinner, so that a busy processor starves the
// pages themselves. A QT_QUICK_BACKEND of the user's still chooses.
inline void use_software_scene_graph() {
    if (!std::getenv("QT_QUICK_BACKEND")) {
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    }
}

}  // namespace fw::qt
