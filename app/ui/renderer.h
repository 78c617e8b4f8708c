#pragma once

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace tavovpn::ui {

// The client's windows are drawn by Qt Quick's software renderer: it repaints only the part of
// the window that changed, so a tick of the connection timer costs its digits rather than the
// whole window, and it needs no graphics driver or GPU context (a quicker first frame, less
// memory). Call before the first window is made; QT_QUICK_BACKEND still picks another one.
inline void useSoftwareRenderer() {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace tavovpn::ui
