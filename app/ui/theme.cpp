#include "theme.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

TavoColors TavoColors::dark() {
    return {QColor(0xFF0A0A1Au), QColor(0xFF141428u), QColor(0xFF1E1E3Au), QColor(0xFFFFFFFFu),
            QColor(0xFF9A9AB8u)};
}

TavoColors TavoColors::light() {
    return {QColor(0xFFF0F2F5u), QColor(0xFFFFFFFFu), QColor(0xFFE8EAEDu), QColor(0xFF1A1A2Eu),
            QColor(0xFF5A5A78u)};
}

static QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

TavoColors TavoColors::lerp(const std::optional<TavoColors>& other, double t) const {
    if (!other)
        return *this;
    return {mix(bg, other->bg, t), mix(card, other->card, t), mix(field, other->field, t),
            mix(text, other->text, t), mix(muted, other->muted, t)};
}

TavoTheme::TavoTheme(QObject* parent) : QObject(parent) {
    m_systemDark = paletteIsDark();
    m_pc = dark() ? TavoColors::dark() : TavoColors::light();
    m_blend.setDuration(200);
    m_blend.setStartValue(0.0);
    m_blend.setEndValue(1.0);
    connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        m_pc = m_from.lerp(dark() ? TavoColors::dark() : TavoColors::light(), t.toDouble());
        emit pcChanged();
    });
    if (qApp)
        qApp->installEventFilter(this);
}

bool TavoTheme::dark() const {
    if (m_mode == QLatin1String("light"))
        return false;
    if (m_mode == QLatin1String("dark"))
        return true;
    return m_systemDark;
}

void TavoTheme::setMode(const QString& mode) {
    if (mode == m_mode)
        return;
    const bool wasDark = dark();
    m_mode = mode;
    emit modeChanged();
    follow(wasDark);
}

void TavoTheme::setSystemDark(bool isDark) {
    if (isDark == m_systemDark)
        return;
    const bool wasDark = dark();
    m_systemDark = isDark;
    follow(wasDark);
}

void TavoTheme::follow(bool wasDark) {
    if (dark() == wasDark)
        return;
    emit darkChanged();
    // Blend from whatever shows now, also when a change interrupts another.
    m_blend.stop();
    m_from = m_pc;
    m_blend.start();
}

bool TavoTheme::paletteIsDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool TavoTheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        setSystemDark(paletteIsDark());
    return QObject::eventFilter(watched, event);
}

void TavoTheme::nameSheet(QObject* popup, const QString& name) {
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* drawn = content ? content->parentItem() : nullptr; // the popup's own item
    if (!drawn)
        return;
    QQmlProperty(drawn, QStringLiteral("Accessible.name"), qmlContext(popup)).write(name);
}
