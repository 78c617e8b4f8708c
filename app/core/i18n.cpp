#include "core/i18n.h"

#include <QCoreApplication>

namespace i18n {

namespace {

const QTranslator& catalogue() {
    static QTranslator* loaded = [] {
        auto* t = new QTranslator;
        // A missing catalogue leaves every text in English.
        (void)t->load(QStringLiteral(":/i18n/tavovpn_sw.qm"));
        return t;
    }();
    return *loaded;
}

QString lookup(const QString& text) {
    const QByteArray key = text.toUtf8();
    const QString found = catalogue().translate("TavoVPN", key.constData());
    return found.isEmpty() ? text : found;
}

} // namespace

QString tr(const QString& text, const QString& language) {
    if (language != QLatin1String("sw"))
        return text;
    return lookup(text);
}

QString CatalogueTranslator::translate(const char* context, const char* sourceText, const char*,
                                       int) const {
    // Qt's own classes ("QPlatformTheme", ...) translate their built-in button texts
    // through the same mechanism; those stay in English.
    if (context && context[0] == 'Q' && context[1] >= 'A' && context[1] <= 'Z')
        return {};
    const QString text = QString::fromUtf8(sourceText);
    const QString found = lookup(text);
    return found == text ? QString() : found;
}

} // namespace i18n
