#include "accessibility_audit.h"

#include "ui/keyboard_support.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Qt Quick's attached Accessible object, read through its properties (no private headers).
QObject* accessibleAttached(const QObject* item) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    return nullptr;
}

bool ignored(const QQuickItem* item) {
    const QObject* attached = accessibleAttached(item);
    return attached && attached->property("ignored").toBool();
}

bool interactiveRole(int role) {
    switch (QAccessible::Role(role)) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

bool editableText(const QQuickItem* item) {
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) &&
           !item->property("readOnly").toBool();
}

bool compoundControl(const QQuickItem* item) {
    return item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox");
}

bool interactive(const QQuickItem* item) {
    if (item->inherits("QQuickAbstractButton") || compoundControl(item) ||
        item->inherits("QQuickSlider") || item->inherits("QQuickDial"))
        return true;
    if (editableText(item)) {
        // The text field inside a combo or spin box is that control's.
        for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
            if (compoundControl(p))
                return false;
        return true;
    }
    // Containers that carry a role of their own (a page is a "page tab") are not controls.
    for (const char* container : {"QQuickPage", "QQuickPane", "QQuickPopupItem", "QQuickLabel"})
        if (item->inherits(container))
            return false;
    const QObject* attached = accessibleAttached(item);
    return attached && !attached->property("ignored").toBool() &&
           interactiveRole(attached->property("role").toInt());
}

bool clickable(const QQuickItem* item) {
    return item->inherits("QQuickMouseArea") && item->isEnabled() &&
           item->property("acceptedButtons").toInt() != 0;
}

// An icon's ligature or a decorative emoji (a flag, a bolt): noise when read out.
bool iconGlyph(const QQuickItem* item) {
    if (!item->inherits("QQuickText"))
        return false;
    const QFont font = item->property("font").value<QFont>();
    return font.family() == QLatin1String("Material Icons") ||
           font.family() == QLatin1String("Noto Color Emoji");
}

// "ServersScreen.qml favourite ToolButton 'star_border'": enough to find the line.
QString describe(const QQuickItem* item) {
    QString file;
    QString id;
    for (const QQuickItem* p = item; p; p = p->parentItem()) {
        const QQmlContext* context = qmlContext(p);
        if (!context)
            continue;
        const QString url = context->baseUrl().toString();
        if (!url.contains(QLatin1String("/TavoVPN/")))
            continue;
        file = context->baseUrl().fileName();
        if (p == item)
            id = context->nameForObject(const_cast<QQuickItem*>(item));
        break;
    }
    QString type = QString::fromLatin1(item->metaObject()->className());
    type.remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")));
    type.remove(QRegularExpression(QStringLiteral("^QQuick")));
    QStringList parts{file.isEmpty() ? QStringLiteral("(Qt)") : file};
    if (!id.isEmpty())
        parts << QLatin1Char('#') + id;
    parts << type;
    if (!item->objectName().isEmpty())
        parts << QLatin1Char('"') + item->objectName() + QLatin1Char('"');
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        parts << QLatin1Char('\'') + text.left(40) + QLatin1Char('\'');
    return parts.join(QLatin1Char(' '));
}

bool visibleInScope(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0;
}

void collect(QQuickItem* item, QList<QQuickItem*>& all) {
    if (!visibleInScope(item))
        return;
    all << item;
    for (QQuickItem* child : item->childItems())
        collect(child, all);
}

// A row hidden from readers and left out of the Tab order that holds a control of its own which
// readers and the keyboard do reach: the row is only that control's larger click area, so the
// pair is one stop with one name.
bool widensAControlInside(QQuickItem* item) {
    if (!ignored(item) || item->activeFocusOnTab())
        return false;
    QList<QQuickItem*> inside;
    collect(item, inside);
    for (const QQuickItem* part : std::as_const(inside))
        if (part != item && part->isVisible() && interactive(part) && !ignored(part) &&
            part->activeFocusOnTab())
            return true;
    return false;
}

QQuickItem* popupItemOf(QObject* popup) {
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* p = content; p; p = p->parentItem())
        if (p->inherits("QQuickPopupItem"))
            return p;
    return nullptr;
}

// The topmost open popup that takes the keyboard (a dialog, a sheet, a menu), if any.
QQuickItem* focusScope(QQuickWindow* window) {
    QQuickItem* top = nullptr;
    for (QObject* popup : window->findChildren<QObject*>()) {
        if (!popup->inherits("QQuickPopup") || !popup->property("opened").toBool())
            continue;
        if (!popup->property("modal").toBool() && !popup->property("focus").toBool())
            continue;
        QQuickItem* item = popupItemOf(popup);
        if (item && item->isVisible() && (!top || item->z() >= top->z()))
            top = item;
    }
    return top ? top : window->contentItem();
}

// The name a screen reader hears: the one given in QML, else what the control itself
// supplies once accessibility is on (a button's text, a field's placeholder).
QString nameOf(const QQuickItem* item, QAccessibleInterface* iface) {
    QString name = iface->text(QAccessible::Name).trimmed();
    if (name.isEmpty() && item->inherits("QQuickAbstractButton"))
        name = item->property("text").toString().trimmed();
    // A field's placeholder is only its description; it needs a name of its own. Qt 6.4
    // withholds a password field's name, though, so there the description has to do.
    if (name.isEmpty() && item->inherits("QQuickTextInput") &&
        item->property("echoMode").toInt() != 0)
        name = iface->text(QAccessible::Description).trimmed();
    if (name.isEmpty() && item->inherits("QQuickComboBox"))
        name = item->property("displayText").toString().trimmed();
    return name;
}

// A control counts as reached when it, or a part of it, takes the focus.
bool reaches(const QQuickItem* stop, const QQuickItem* control) {
    return stop == control || control->isAncestorOf(stop);
}

} // namespace

QList<AccessibilityProblem> auditAccessibility(QQuickWindow* window) {
    // What a screen reader's arrival does: every control sets its role. Controls made while no
    // reader listens set their name only once one does, from their text (see nameOf).
    QAccessible::setActive(true);
    QList<AccessibilityProblem> problems;
    QQuickItem* scope = focusScope(window);
    QList<QQuickItem*> items;
    collect(scope, items);

    // What Tab walks through, from the start of the scope round to it again.
    QSet<QQuickItem*> tabStops;
    QList<QQuickItem*> tabOrder;
    for (QQuickItem* it = scope->nextItemInFocusChain(true); it && !tabStops.contains(it);
         it = it->nextItemInFocusChain(true)) {
        tabStops.insert(it);
        tabOrder << it;
    }
    // Tab follows the reading order: on screen, a stop wholly above the one before it in
    // the same column is a step back (moving to the next column up is fine). In a dialog
    // Tab goes round; the first Tab lands on what reads first, so the round starts there.
    const QRectF screen(QPointF(0, 0), QSizeF(window->size()));
    if (scope != window->contentItem() && !tabOrder.isEmpty()) {
        const auto first =
            std::min_element(tabOrder.begin(), tabOrder.end(), &KeyboardSupport::readsBefore);
        std::rotate(tabOrder.begin(), first, tabOrder.end());
    }
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        const QRectF before = tabOrder[i - 1]->mapRectToScene(tabOrder[i - 1]->boundingRect());
        const QRectF after = tabOrder[i]->mapRectToScene(tabOrder[i]->boundingRect());
        if (!screen.intersects(before) || !screen.intersects(after))
            continue;
        const bool sameColumn = before.left() < after.right() && after.left() < before.right();
        if (sameColumn && after.bottom() <= before.top())
            problems.append({describe(tabOrder[i]),
                             QStringLiteral("Tab reaches it after what reads below it: ") +
                                 describe(tabOrder[i - 1])});
    }

    QList<QQuickItem*> controls;
    for (QQuickItem* item : items) {
        // Text is read out once a reader listens, a glyph's ligature name too.
        if (iconGlyph(item) && !ignored(item))
            problems.append({describe(item), QStringLiteral("an icon glyph read aloud")});
        if (clickable(item) && !ignored(item)) {
            const QQuickItem* owner = item->parentItem();
            while (owner && !interactive(owner))
                owner = owner->parentItem();
            if (!owner)
                problems.append(
                    {describe(item), QStringLiteral("a clickable area that is no control: the "
                                                    "keyboard and screen readers cannot use it")});
        }
        if (interactive(item))
            controls << item;
    }

    for (QQuickItem* item : std::as_const(controls)) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        if (!iface || !iface->isValid() || ignored(item)) {
            if (widensAControlInside(item))
                continue;
            problems.append({describe(item), QStringLiteral("hidden from screen readers")});
            continue;
        }
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane)
            problems.append({describe(item), QStringLiteral("no accessible role")});
        const QString name = nameOf(item, iface);
        if (name.isEmpty()) {
            problems.append({describe(item), QStringLiteral("no accessible name")});
        } else {
            // A button named by its icon's ligature ("arrow_back").
            QList<QQuickItem*> inside;
            collect(item, inside);
            for (QQuickItem* part : std::as_const(inside))
                if (iconGlyph(part) && part->property("text").toString() == name)
                    problems.append({describe(item), QStringLiteral("named by its icon: ") + name});
        }
        if (!item->isEnabled())
            continue;
        const bool reachable =
            std::any_of(tabStops.cbegin(), tabStops.cend(),
                        [item](QQuickItem* stop) { return reaches(stop, item); });
        if (!reachable)
            problems.append({describe(item), QStringLiteral("not reachable by Tab")});
    }
    return problems;
}
