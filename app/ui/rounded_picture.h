#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture from the resources, fitted inside the item without cropping and drawn
// with rounded corners. `loaded` is false when the file is missing or unreadable.
class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY radiusChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pathChanged)

public:
    explicit RoundedPicture(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool loaded() const { return !m_image.isNull(); }
    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void radiusChanged();

private:
    QString m_path;
    QImage m_image;
    qreal m_radius = 4;
};
