#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

// Where the client's diagnostics go: enable with QT_LOGGING_RULES="tavovpn.*=true".
// Nothing secret (tokens, keys, PINs, passwords, configurations) is ever logged.
Q_DECLARE_LOGGING_CATEGORY(lcApi)   // the service and the account
Q_DECLARE_LOGGING_CATEGORY(lcVpn)   // the connection and the engine
Q_DECLARE_LOGGING_CATEGORY(lcApp)   // start-up, settings, screens
Q_DECLARE_LOGGING_CATEGORY(lcStore) // the settings store

// Runs a task to its end without anyone waiting for it. A failure is logged under
// `category` with `what` ("refresh after resume") and goes no further.
void startDetached(QCoro::Task<> task, QMessageLogger::CategoryFunction category, const char* what);
// How many of those are still running (tests wait for none before tearing down).
int detachedTasksRunning();
