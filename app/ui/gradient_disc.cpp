#include "gradient_disc.h"

#include <QLinearGradient>
#include <QPainter>

GradientDisc::GradientDisc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientDisc::colorsChanged, this, [this] { update(); });
}

void GradientDisc::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, m_first);
    gradient.setColorAt(1, m_second);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(box);
}
