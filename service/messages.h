#pragma once

#include <QString>
#include <QStringList>

namespace messages {
// The English text, or its Swahili form; "{0}", "{1}"... are then replaced by the arguments.
QString translate(const char* english, bool swahili, const QStringList& args = {});
} // namespace messages
