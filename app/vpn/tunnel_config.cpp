/*
 * Replaces the value of the first matching Endpoint line in a configuration and leaves later ones
 * alone, giving none when the new address is blank, already in place or has no line to go in.
 */
#include "vpn/tunnel_config.h"

#include <QRegularExpression>
#include <QStringList>

std::optional<QString> retargetEndpoint(const QString& config,
                                        const std::optional<QString>& endpoint) {
    if (!endpoint || endpoint->trimmed().isEmpty())
        return std::nullopt;
    const QString wanted = endpoint->trimmed();
    static const QRegularExpression line(
        QStringLiteral("^[ \\t]*Endpoint[ \\t]*=[ \\t]*(\\S+)[ \\t]*$"));
    // Split on "\n" only: a line's end ("\r\n" or "\n") stays as it was.
    QStringList lines = config.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        const bool cr = l.endsWith(QLatin1Char('\r'));
        // Neither the blanks nor \S match "\r", so a CRLF line would be skipped unless it is cut
        // off here; the rewrite puts it back.
        const QString body = cr ? l.chopped(1) : l;
        const auto match = line.match(body);
        if (!match.hasMatch())
            continue;
        if (match.captured(1) == wanted)
            return std::nullopt;
        l = QStringLiteral("Endpoint = ") + wanted + (cr ? QStringLiteral("\r") : QString());
        return lines.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}
