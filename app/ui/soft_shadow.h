#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A soft shadow or glow around a rounded rectangle the size of this item, drawn as rings of
// coloured triangles outside its edge only. A blur shader over the whole area would be
// re-rasterised at every frame the window draws, under the opaque card too; the rings cost
// what the visible shadow covers, and batch with each other.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Corner radius of the shape that casts the shadow.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    // How far beyond the spread edge the shadow fades out.
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY shapeChanged)
    // How far the full-strength edge grows past the shape.
    Q_PROPERTY(qreal spreadRadius READ spreadRadius WRITE setSpreadRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    qreal blurRadius() const { return m_blur; }
    qreal spreadRadius() const { return m_spread; }
    qreal offsetX() const { return m_offsetX; }
    qreal offsetY() const { return m_offsetY; }
    QColor color() const { return m_color; }
    void setRadius(qreal v);
    void setBlurRadius(qreal v);
    void setSpreadRadius(qreal v);
    void setOffsetX(qreal v);
    void setOffsetY(qreal v);
    void setColor(const QColor& c);

    // The shadow's strength (0..1 of the colour's alpha) at a distance from the shape's edge,
    // outward positive: a Gaussian edge, full inside the spread, gone a blur radius beyond it.
    static qreal strengthAt(qreal distance, qreal spread, qreal blur);

signals:
    void shapeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void set(qreal& field, qreal v);
    QSGNode* ringNode(QSGNode* old);
    QSGNode* paintedNode(QSGNode* old);
    QImage paint(QSize size, qreal margin) const;

    qreal m_radius = 0;
    qreal m_blur = 0;
    qreal m_spread = 0;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    QColor m_color = QColor(0, 0, 0, 64);
};
