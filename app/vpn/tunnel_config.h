#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// When the service moved a server, point a stored configuration at the new address:
// the first "Endpoint = ..." line is rewritten. None when nothing changes.
std::optional<QString> retargetEndpoint(const QString& config,
                                        const std::optional<QString>& endpoint);

// A service answer that breaks the client's assumptions (a member of the wrong type).
class ProgramFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
