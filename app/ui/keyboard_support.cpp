#include "keyboard_support.h"

#include "secret_field.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>

KeyboardSupport::KeyboardSupport(QQuickItem* parent) : QQuickItem(parent) {
    installSecretFieldAccessible(); // every window with keyboard support has its fields read safely
}

void KeyboardSupport::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange)
        attach(value.window);
    QQuickItem::itemChange(change, value);
}

void KeyboardSupport::attach(QQuickWindow* window) {
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QQuickWindow::activeFocusItemChanged, this,
            &KeyboardSupport::onActiveFocusItemChanged);
    // Before each frame: the focused control may have moved, scrolled or gone.
    connect(window, &QQuickWindow::afterAnimating, this, &KeyboardSupport::updateRect);
}

bool KeyboardSupport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (m_keyboard) {
            m_keyboard = false;
            updateRect();
            emit focusChanged();
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        QQuickItem* focus = m_window->activeFocusItem();
        if (press && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            m_keyboard = true;
            // A dialog that has just opened holds the focus itself; Tab's order would start
            // at its buttons, which Qt lists before its content. Start where reading does.
            if (focus && focus->inherits("QQuickPopupItem")) {
                if (QQuickItem* first = readingEnd(focus, key->key() == Qt::Key_Tab)) {
                    first->forceActiveFocus(Qt::TabFocusReason);
                    return true;
                }
            }
        }
        const bool button = focus && focus->isEnabled() && focus->inherits("QQuickAbstractButton");
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Buttons answer Space; Enter is what most people press.
            if (!key->isAutoRepeat()) {
                QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QCoreApplication::sendEvent(m_window, &space);
            }
            return true;
        }
        if (press && button && arrowKey(key))
            return true;
        return false;
    }
    default:
        return false;
    }
}

bool KeyboardSupport::arrowKey(QKeyEvent* key) {
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return false;
    int orientation = 0;
    bool forward = true;
    switch (key->key()) {
    case Qt::Key_Up:
        forward = false;
        Q_FALLTHROUGH();
    case Qt::Key_Down:
        orientation = Qt::Vertical;
        break;
    case Qt::Key_Left:
        forward = false;
        Q_FALLTHROUGH();
    case Qt::Key_Right:
        orientation = Qt::Horizontal;
        break;
    default:
        return false;
    }
    QQuickItem* focus = m_window->activeFocusItem();
    QQuickItem* container = focus->parentItem();
    for (; container; container = container->parentItem()) {
        const QVariant keys = container->property("arrowKeys");
        if (keys.isValid() && (keys.toInt() & orientation))
            break;
    }
    if (!container)
        return false;
    m_keyboard = true;
    if (QQuickItem* next = neighbour(focus, container, forward))
        next->forceActiveFocus(Qt::TabFocusReason);
    return true; // at either end the focus stays where it is
}

bool KeyboardSupport::readsBefore(const QQuickItem* a, const QQuickItem* b) {
    const QPointF pa = a->mapToScene(QPointF(0, 0));
    const QPointF pb = b->mapToScene(QPointF(0, 0));
    return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
}

QQuickItem* KeyboardSupport::readingEnd(QQuickItem* scope, bool first) {
    QQuickItem* start = scope->nextItemInFocusChain(true);
    if (!start || start == scope || !scope->isAncestorOf(start))
        return nullptr;
    QQuickItem* best = start;
    QQuickItem* it = start->nextItemInFocusChain(true);
    for (int i = 0; i < 1000 && it && it != start && scope->isAncestorOf(it); ++i) {
        if (first ? readsBefore(it, best) : readsBefore(best, it))
            best = it;
        it = it->nextItemInFocusChain(true);
    }
    return best;
}

namespace {
// A button inside another button of the list (a row's star) is left to Tab.
bool nestedButton(QQuickItem* item, QQuickItem* container) {
    for (QQuickItem* p = item->parentItem(); p && p != container; p = p->parentItem())
        if (p->inherits("QQuickAbstractButton"))
            return true;
    return false;
}
} // namespace

QQuickItem* KeyboardSupport::neighbour(QQuickItem* from, QQuickItem* container, bool forward) {
    QQuickItem* next = from;
    for (int i = 0; i < 1000; ++i) {
        next = next->nextItemInFocusChain(forward);
        if (!next || next == from || !container->isAncestorOf(next))
            return nullptr;
        // Tab wraps round; arrows stop at the ends.
        if (readsBefore(from, next) != forward)
            return nullptr;
        if (!nestedButton(next, container))
            return next;
    }
    return nullptr;
}

namespace {
// What a reader can name and a user can act on; a page, a pane or an open dialog's own item
// holding the focus is none of that.
bool control(const QQuickItem* item) {
    return item->activeFocusOnTab() || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}
} // namespace

void KeyboardSupport::settleFocus(QQuickItem* landed, QQuickItem* left, bool hadControl) {
    if (!m_window || m_window->activeFocusItem() != landed || control(landed))
        return;
    QQuickItem* next = nullptr;
    if (landed->inherits("QQuickPopupItem")) {
        next = readingEnd(landed, true); // a dialog opens on its first control
    } else if (hadControl && (!left || !left->isVisible() || !left->isEnabled())) {
        // The control that had the focus hid itself or went with its page: the next one in
        // reading order takes it on, else the first of what holds the focus now.
        if (left && landed->isAncestorOf(left))
            next = neighbour(left, landed, true);
        if (!next)
            next = readingEnd(landed, true);
    }
    if (next)
        next->forceActiveFocus(Qt::OtherFocusReason);
}

void KeyboardSupport::onActiveFocusItemChanged() {
    QQuickItem* landed = m_window ? m_window->activeFocusItem() : nullptr;
    if (landed && (m_focus || landed->inherits("QQuickPopupItem"))) {
        // Once the toolkit has finished moving the focus (a closing page, a hiding control).
        QMetaObject::invokeMethod(
            this,
            [this, landed = QPointer<QQuickItem>(landed), left = m_focus,
             hadControl = bool(m_focus) && control(m_focus)] {
                if (landed)
                    settleFocus(landed, left, hadControl);
            },
            Qt::QueuedConnection);
    }
    QQuickItem* focus = landed;
    if (focus == (m_window ? m_window->contentItem() : nullptr))
        focus = nullptr;
    m_focus = focus;
    if (m_keyboard && focus)
        revealInFlickables(focus);
    updateRect();
    emit focusChanged();
}

void KeyboardSupport::revealInFlickables(QQuickItem* item) {
    constexpr qreal margin = 16;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto* content = p->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        const QRectF r = item->mapRectToItem(content, item->boundingRect());
        const qreal y = p->property("contentY").toReal();
        const qreal height = p->height();
        const qreal origin = p->property("originY").toReal();
        const qreal top = origin - p->property("topMargin").toReal();
        const qreal bottom = origin + p->property("contentHeight").toReal() +
                             p->property("bottomMargin").toReal() - height;
        qreal wanted = y;
        if (r.top() - margin < y || r.height() + 2 * margin > height)
            wanted = r.top() - margin;
        else if (r.bottom() + margin > y + height)
            wanted = r.bottom() + margin - height;
        wanted = std::clamp(wanted, top, std::max(top, bottom));
        if (!qFuzzyCompare(wanted, y))
            p->setProperty("contentY", wanted);
    }
}

void KeyboardSupport::updateRect() {
    QRectF rect;
    qreal radius = 0;
    QQuickItem* item = focusItem();
    if (item && item->window() == m_window && item->isVisible()) {
        rect = item->mapRectToScene(item->boundingRect());
        if (auto* background = item->property("background").value<QQuickItem*>()) {
            radius = background->property("radius").toReal();
            // A control drawn smaller than its bounds (Material insets) gets a ring round
            // what shows.
            if (background->isVisible() && background->width() > 0 && background->height() > 0)
                rect = background->mapRectToScene(background->boundingRect());
        }
    }
    if (rect == m_rect && qFuzzyCompare(radius + 1, m_radius + 1))
        return;
    m_rect = rect;
    m_radius = radius;
    emit focusChanged();
}
