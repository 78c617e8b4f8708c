#pragma once
// What the window does for keyboard users, whatever page is showing: Enter activates the
// focused button as Space does, arrow keys move between the controls of a list or a
// navigation that asks for it (`property int arrowKeys: Qt.Vertical`), a control reached
// by the keyboard is scrolled into view, and the focus ring learns where to draw.
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class KeyboardSupport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The item that has the focus after keyboard use, or null after the mouse was used.
    Q_PROPERTY(QQuickItem* focusItem READ focusItem NOTIFY focusChanged)
    // Its bounds in window coordinates, kept up to date while it moves or scrolls.
    Q_PROPERTY(QRectF focusRect READ focusRect NOTIFY focusChanged)
    // Its corner radius when it draws a rounded background, for the ring to follow.
    Q_PROPERTY(qreal focusRadius READ focusRadius NOTIFY focusChanged)

public:
    explicit KeyboardSupport(QQuickItem* parent = nullptr);

    QQuickItem* focusItem() const { return m_keyboard ? m_focus.data() : nullptr; }
    QRectF focusRect() const { return m_rect; }
    qreal focusRadius() const { return m_radius; }

    // The next control in Tab order inside `container`, or null at its end.
    static QQuickItem* neighbour(QQuickItem* from, QQuickItem* container, bool forward);
    // Higher up, or level and further left.
    static bool readsBefore(const QQuickItem* a, const QQuickItem* b);
    // The control inside `scope` that reads first (or last), in Tab's reach.
    static QQuickItem* readingEnd(QQuickItem* scope, bool first);
    // Scrolls every flickable around `item` so that it shows, with a small margin.
    static void revealInFlickables(QQuickItem* item);

signals:
    void focusChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(QQuickWindow* window);
    void onActiveFocusItemChanged();
    void settleFocus(QQuickItem* landed, QQuickItem* left, bool hadControl);
    void updateRect();
    bool arrowKey(QKeyEvent* key);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_focus;
    QRectF m_rect;
    qreal m_radius = 0;
    bool m_keyboard = false; // the last input that moved the focus was a key
};
