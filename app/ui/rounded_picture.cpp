/*
 * Loads an image when its path changes and paints it centred, scaled to fit, with rounded corners.
 */
#include "rounded_picture.h"

#include <QPainter>
#include <QPainterPath>

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The radius property writes its member directly, without a setter, so its change signal is
    // what triggers the repaint.
    connect(this, &RoundedPicture::radiusChanged, this, [this] { update(); });
}

void RoundedPicture::setPath(const QString& path) {
    if (path == m_path)
        return;
    m_path = path;
    m_image = path.isEmpty() ? QImage() : QImage(path);
    emit pathChanged();
    update();
}

void RoundedPicture::paint(QPainter* painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QSizeF size = m_image.size();
    size.scale(width(), height(), Qt::KeepAspectRatio);
    // A 200 by 100 image in a 100 by 100 item becomes 100 by 50, placed at y 25.
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}
