/*
 * Gives accessibility clients an interface for secret text fields that reports name, description,
 * role, state and position but not the content. The factory function picks out the fields that
 * opted in and leaves every other object to the remaining factories. The interface also has to
 * answer for its place in the item tree, so it finds its parent and children by the same rule:
 * items with an Accessible attached object count, others are skipped over.
 */
#include "secret_field.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The attached object is found by class name among the item's direct children, which avoids Qt
// Quick's private headers. Null means the item has none.
QObject* attachedOf(const QObject* item) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    return nullptr;
}

// The accessible items below `item`, in Qt Quick's manner: an item with an Accessible
// attached object (every control has one) stands for itself; others are looked through.
void accessibleChildren(const QQuickItem* item, QList<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        const QObject* attached = attachedOf(child);
        // An ignored item is dropped with its whole subtree, unlike an item without an attached
        // object, whose children are still searched.
        if (attached && attached->property("ignored").toBool())
            continue;
        if (attached)
            out.append(child);
        else
            accessibleChildren(child, out);
    }
}

// Implements no text, value or editable interface, so a client asking for one gets null. Adding
// such an interface would open a way to the typed text.
class SecretFieldAccessible final : public QAccessibleObject {
public:
    explicit SecretFieldAccessible(QQuickItem* item) : QAccessibleObject(item) {}

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QString text(QAccessible::Text t) const override {
        const QObject* attached = attachedOf(item());
        switch (t) {
        case QAccessible::Name: {
            const QString name = attached ? attached->property("name").toString() : QString();
            // A field without an accessible name is announced by its placeholder.
            return name.isEmpty() ? item()->property("placeholderText").toString() : name;
        }
        case QAccessible::Description:
            return attached ? attached->property("description").toString() : QString();
        default:
            return {}; // never the value
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.focused = item()->hasActiveFocus();
        s.editable = true;
        s.passwordEdit = true;
        s.invisible = !item()->isVisible() || !item()->window();
        s.disabled = !item()->isEnabled();
        return s;
    }
    QRect rect() const override {
        // Clients expect screen coordinates, so the scene rectangle is moved by the window's
        // origin: scene position (10, 20) in a window at (300, 200) becomes (310, 220).
        const QRectF scene =
            item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        if (!item()->window())
            return scene.toRect();
        const QPoint origin = item()->window()->mapToGlobal(QPoint(0, 0));
        return scene.toRect().translated(origin);
    }
    QAccessibleInterface* parent() const override {
        // Climbs to the nearest ancestor that counts as accessible. The window's content item is
        // represented by the window itself, and a topmost item without a parent is the last
        // resort.
        for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
            if (up->window() && up == up->window()->contentItem())
                return QAccessible::queryAccessibleInterface(up->window());
            if (attachedOf(up) || !up->parentItem())
                return QAccessible::queryAccessibleInterface(up);
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> list = children();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A null child, one that is not a Quick item and one not in the list all give -1.
        return child ? int(children().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QQuickItem* c : children()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c);
            if (iface && iface->rect().contains(x, y))
                return iface;
        }
        return nullptr;
    }

private:
    QList<QQuickItem*> children() const {
        QList<QQuickItem*> list;
        accessibleChildren(item(), list);
        return list;
    }
};

} // namespace

// Returning null passes the object on to the other factories. The class check also covers types
// derived from the text field, and the secret property must already be true when the interface is
// requested.
QAccessibleInterface* secretFieldAccessible(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !item->inherits("QQuickTextField") || !item->property("secret").toBool())
        return nullptr;
    return new SecretFieldAccessible(item);
}

void installSecretFieldAccessible() {
    // Factories installed later are asked first, and each is asked for the most derived
    // class before its bases: a secret field is always ours.
    static const bool installed = [] {
        QAccessible::installFactory(&secretFieldAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
