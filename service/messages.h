#pragma once

#include <QString>
#include <QStringList>

namespace messages {
// Marks a Swahili text kept outside the message table (seeded data, the desk's answers), so
// that the translation check reads it, with the English literal before it, against the glossary.
constexpr const char* swahiliText(const char* text) {
    return text;
}

// The English text, or its Swahili form; "{0}", "{1}"... are then replaced by the arguments.
QString translate(const char* english, bool swahili, const QStringList& args = {});
} // namespace messages
