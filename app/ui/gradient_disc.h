#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A disc filling the item, shaded from `first` at its top-left to `second` at its bottom-right,
// with a smooth edge. A Rectangle with a radius and a gradient draws that edge ragged under the
// software renderer, and cannot turn its gradient there.
class GradientDisc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor first MEMBER m_first NOTIFY colorsChanged)
    Q_PROPERTY(QColor second MEMBER m_second NOTIFY colorsChanged)

public:
    explicit GradientDisc(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void colorsChanged();

private:
    QColor m_first;
    QColor m_second;
};
