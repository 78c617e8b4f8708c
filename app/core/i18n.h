#pragma once

#include <QString>
#include <QTranslator>

class QQmlEngine;
class AppState;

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

// Installs the catalogue into the application while the state's language is "sw"
// and redraws every translated text of the engine when the language changes.
void followLanguage(QQmlEngine* engine, AppState* state);

} // namespace i18n
