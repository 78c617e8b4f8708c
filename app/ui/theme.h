#pragma once

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The theme's extra colours; they travel with the theme and blend when it changes.
class TavoColors {
    Q_GADGET
    QML_VALUE_TYPE(tavoColors)
    Q_PROPERTY(QColor bg MEMBER bg)
    Q_PROPERTY(QColor card MEMBER card)
    Q_PROPERTY(QColor field MEMBER field)
    Q_PROPERTY(QColor text MEMBER text)
    Q_PROPERTY(QColor muted MEMBER muted)

public:
    QColor bg, card, field, text, muted;

    static TavoColors dark();
    static TavoColors light();
    // Each colour blended linearly: t = 0 gives this, 1 gives `other`.
    TavoColors lerp(const std::optional<TavoColors>& other, double t) const;
    Q_INVOKABLE TavoColors lerp(const TavoColors& other, double t) const {
        return lerp(std::optional<TavoColors>(other), t);
    }
    bool operator==(const TavoColors&) const = default;
};

// The theme in force: the palette `pc` (animated over 200 ms when the brightness
// changes), the fixed colours, and the one toaster of the window.
class TavoTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY darkChanged)
    Q_PROPERTY(TavoColors pc READ pc NOTIFY pcChanged)
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)

public:
    explicit TavoTheme(QObject* parent = nullptr);

    static QColor brand() { return QColor(0xFF6C63FFu); }
    static QColor accent() { return QColor(0xFF00D4FFu); }
    static QColor success() { return QColor(0xFF2ECC71u); }
    static QColor warning() { return QColor(0xFFF1C40Fu); }
    static QColor error() { return QColor(0xFFE74C3Cu); }

    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    // "light" and "dark" choose; anything else follows the system.
    bool dark() const;
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool dark);
    TavoColors pc() const { return m_pc; }

    // Shows `text` at the bottom of the window, replacing any toast that is showing.
    Q_INVOKABLE void toast(const QString& text, bool error = false) {
        emit toastRequested(text, error);
    }
    // Takes away the toast showing, if any: an error that a later attempt made untrue.
    Q_INVOKABLE void dismissToast() { emit toastDismissed(); }
    // Has the screen reader say `text` (a status that changed away from the focus).
    Q_INVOKABLE void announce(const QString& text) { emit announceRequested(text); }
    // Names a sheet (a Drawer, which has no title) for screen readers: Qt Quick's Accessible
    // cannot be attached to a popup itself, only to the item that draws it.
    Q_INVOKABLE void nameSheet(QObject* popup, const QString& name);

signals:
    void modeChanged();
    void darkChanged();
    void pcChanged();
    void toastRequested(const QString& text, bool error);
    void toastDismissed();
    void announceRequested(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool wasDark);
    static bool paletteIsDark();

    QString m_mode = QStringLiteral("system");
    bool m_systemDark = true;
    TavoColors m_pc = TavoColors::dark();
    TavoColors m_from;
    QVariantAnimation m_blend;
};
