#pragma once

#include <QString>
#include <QTranslator>

namespace i18n {

// The Swahili text of `text` when `language` is exactly "sw" and the catalogue has
// it; otherwise `text` unchanged. Placeholders are filled by the caller afterwards.
QString tr(const QString& text, const QString& language);

// Answers the app's own contexts (C++ classes and QML files) from the one catalogue,
// so the QML engine can be retranslated when the language changes.
class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace i18n
