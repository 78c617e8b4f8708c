#include "soft_shadow.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRings = 12;          // rings from under the edge to where the shadow is gone
constexpr int kCornerSegments = 10; // straight pieces per quarter circle
// Which way each corner (bottom right, bottom left, top left, top right) points.
constexpr qreal kCornerSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

} // namespace

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(this, &SoftShadow::shapeChanged, this, &QQuickItem::update);
}

void SoftShadow::set(qreal& field, qreal v) {
    if (qFuzzyCompare(field + 1, v + 1))
        return;
    field = v;
    emit shapeChanged();
}

void SoftShadow::setRadius(qreal v) {
    set(m_radius, std::max<qreal>(0, v));
}
void SoftShadow::setBlurRadius(qreal v) {
    set(m_blur, std::max<qreal>(0, v));
}
void SoftShadow::setSpreadRadius(qreal v) {
    set(m_spread, v);
}
void SoftShadow::setOffsetX(qreal v) {
    set(m_offsetX, v);
}
void SoftShadow::setOffsetY(qreal v) {
    set(m_offsetY, v);
}

void SoftShadow::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    emit shapeChanged();
}

void SoftShadow::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        update();
}

qreal SoftShadow::strengthAt(qreal distance, qreal spread, qreal blur) {
    const qreal past = distance - spread;
    if (blur <= 0)
        return past <= 0 ? 1 : 0;
    // Three standard deviations over the blur radius: under 0.2 % is left at its end.
    const qreal sigma = blur / 3;
    return 0.5 * std::erfc(past / (sigma * M_SQRT2));
}

QSGNode* SoftShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        delete old;
        return nullptr;
    }
    QQuickWindow* win = window();
    if (win && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return paintedNode(old);
    return ringNode(old);
}

QImage SoftShadow::paint(QSize size, qreal margin) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const qreal radius = std::min({m_radius, width() / 2, height() / 2});
    const qreal cx = margin + m_offsetX + width() / 2;
    const qreal cy = margin + m_offsetY + height() / 2;
    const qreal innerX = width() / 2 - radius;
    const qreal innerY = height() / 2 - radius;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Distance from the pixel's centre to the rounded rectangle's edge.
            const qreal qx = std::abs(x + 0.5 - cx) - innerX;
            const qreal qy = std::abs(y + 0.5 - cy) - innerY;
            const qreal d = std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0)) +
                            std::min<qreal>(std::max(qx, qy), 0) - radius;
            const qreal strength = strengthAt(d, m_spread, m_blur) * m_color.alphaF();
            line[x] = qPremultiply(
                qRgba(m_color.red(), m_color.green(), m_color.blue(), qRound(strength * 255)));
        }
    }
    return image;
}

QSGNode* SoftShadow::paintedNode(QSGNode* old) {
    // The software renderer draws no custom geometry; it gets the same shadow as a picture,
    // painted when the shape changes. It repaints only what changed around it.
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
    }
    const qreal margin = std::ceil(std::max<qreal>(0, m_spread) + m_blur +
                                   std::max(std::abs(m_offsetX), std::abs(m_offsetY)));
    const QSize size(qCeil(width() + 2 * margin), qCeil(height() + 2 * margin));
    node->setTexture(window()->createTextureFromImage(paint(size, margin)));
    node->setRect(QRectF(-margin, -margin, size.width(), size.height()));
    return node;
}

QSGNode* SoftShadow::ringNode(QSGNode* old) {
    const qreal w = width();
    const qreal h = height();
    auto* node = static_cast<QSGGeometryNode*>(old);
    const int perRing = 4 * (kCornerSegments + 1);
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), kRings * perRing,
                            (kRings - 1) * perRing * 6, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();

    // The rings start inside the shape by more than the offset, so the hole they leave is
    // covered by the shape itself, and end where the shadow has faded out.
    const qreal radius = std::min({m_radius, w / 2, h / 2});
    const qreal inner =
        -std::max(std::abs(m_offsetX), std::abs(m_offsetY)) - 1 - std::min(radius, m_blur / 2);
    const qreal outer = m_spread + m_blur;
    const QRectF box(m_offsetX, m_offsetY, w, h);
    const QPointF centres[4] = {
        {box.right() - radius, box.bottom() - radius},
        {box.left() + radius, box.bottom() - radius},
        {box.left() + radius, box.top() + radius},
        {box.right() - radius, box.top() + radius},
    };

    auto* v = geometry->vertexDataAsColoredPoint2D();
    for (int ring = 0; ring < kRings; ++ring) {
        const qreal d = inner + (outer - inner) * ring / (kRings - 1);
        const qreal strength = strengthAt(d, m_spread, m_blur) * m_color.alphaF();
        // Premultiplied, as the scene graph blends.
        const auto channel = [strength](qreal c) { return uchar(qRound(c * strength * 255)); };
        const uchar r = channel(m_color.redF());
        const uchar g = channel(m_color.greenF());
        const uchar b = channel(m_color.blueF());
        const uchar a = uchar(qRound(strength * 255));
        // Outward from the corner centres by radius + d; further in than the radius, the
        // outline is a box with square corners, inset from the centres.
        const qreal reach = std::max<qreal>(0, radius + d);
        const qreal straight = std::min<qreal>(0, radius + d);
        for (int corner = 0; corner < 4; ++corner) {
            for (int s = 0; s <= kCornerSegments; ++s) {
                const qreal angle = (corner + qreal(s) / kCornerSegments) * M_PI_2;
                const qreal x = centres[corner].x() + std::cos(angle) * reach +
                                kCornerSigns[corner][0] * straight;
                const qreal y = centres[corner].y() + std::sin(angle) * reach +
                                kCornerSigns[corner][1] * straight;
                v++->set(float(x), float(y), r, g, b, a);
            }
        }
    }
    quint16* index = geometry->indexDataAsUShort();
    for (int ring = 0; ring + 1 < kRings; ++ring) {
        const int a0 = ring * perRing;
        const int b0 = a0 + perRing;
        for (int p = 0; p < perRing; ++p) {
            const int q = (p + 1) % perRing;
            *index++ = quint16(a0 + p);
            *index++ = quint16(b0 + p);
            *index++ = quint16(a0 + q);
            *index++ = quint16(a0 + q);
            *index++ = quint16(b0 + p);
            *index++ = quint16(b0 + q);
        }
    }
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
