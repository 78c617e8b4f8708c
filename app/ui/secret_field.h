#pragma once
// What accessibility clients get of a field holding a secret (a password, a PIN): its name,
// role and state, never its text. Qt Quick's own interface hands the typed text to any client
// of the session through its text interface, whatever the echo mode. A field opts in with
// `property bool secret: true`.
class QObject;
class QAccessibleInterface;
class QString;

QAccessibleInterface* secretFieldAccessible(const QString& className, QObject* object);
// Installs it once; later calls do nothing.
void installSecretFieldAccessible();
