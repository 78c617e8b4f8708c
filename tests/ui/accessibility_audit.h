#pragma once
// Walks what a screen reader and a keyboard user get from a window: every interactive
// item needs an accessible role and a name, must be reachable by Tab, and a clickable
// mouse area must belong to such an item. Icon glyphs must not be read aloud.
#include <QString>
#include <QStringList>

class QQuickWindow;

struct AccessibilityProblem {
    QString item;    // where: the QML file, the type chain, the object name, the text
    QString problem; // what is wrong
};

// The problems of what the window shows now. With a dialog or sheet open, only what is
// inside it counts (Tab stays there, as it should).
QList<AccessibilityProblem> auditAccessibility(QQuickWindow* window);
