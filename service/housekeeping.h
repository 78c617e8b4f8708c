#pragma once

#include <QtGlobal>

class Context;
class Database;

// Bounds on what accounts leave behind in the tables.
namespace housekeeping {

// Signs a device out: its open connections end and its peers go (off the real WireGuard
// interfaces first, when they run), so that its tunnel addresses are free again; its tokens
// end. False when a real interface would not let a peer go (nothing is changed then).
bool releaseDevice(Context& ctx, qint64 accountId, qint64 deviceRow);

// After a sign-in on `deviceRow`: the device keeps its newest few tokens, the account its most
// recently used signed-in devices (some beyond the plan's limit, so that the user chooses which
// to remove) and a short list of signed-out ones.
void boundAccount(Context& ctx, qint64 accountId, qint64 deviceRow, int deviceLimit);

// Expired tokens go, devices left without a token are released, old guess counts forgotten.
void sweep(Database& db);

} // namespace housekeeping
