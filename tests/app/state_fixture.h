#pragma once

#include "core/log.h"
#include "fakes/scripted_engine.h"
#include "root/app_state.h"
#include "settings/store_keys.h"
#include "test_util.h"

#include <memory>
#include <vector>

// The one fixture of the client-state tests: a memory store, a scripted engine, states
// that live until clean-up, and a clean-up that lets background work finish first.
class StateFixture {
public:
    std::shared_ptr<MemoryPlatformStore::Shared> shared =
        std::make_shared<MemoryPlatformStore::Shared>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();

    // A state on `url`. Unless `raw`, its preferences are loaded as start-up does (a device
    // id of its own) and its language is English.
    AppState* make(const QUrl& url, bool raw = false) {
        auto s =
            std::make_unique<AppState>(std::make_unique<MemoryPlatformStore>(shared), engine, url);
        s->api.timeLimit = std::chrono::milliseconds(5000);
        if (!raw) {
            await(s->preferences()->load());
            await(s->preferences()->setLanguage(QStringLiteral("en")));
        }
        states.push_back(std::move(s));
        return states.back().get();
    }

    // Signs `state` in with a stored token, as a restart would.
    void useToken(AppState* state, const QString& token) {
        await(state->store.write(keys::token, token));
        await(state->account()->load());
    }

    // Takes running tunnels down, waits for background work, and starts afresh.
    bool reset() {
        for (auto& s : states) {
            if (s->connection()->status() != VpnStatus::Off)
                await(s->connection()->disconnect());
        }
        const bool quiet = waitFor([] { return detachedTasksRunning() == 0; });
        states.clear();
        shared = std::make_shared<MemoryPlatformStore::Shared>();
        engine = std::make_shared<ScriptedEngine>();
        return quiet;
    }

private:
    std::vector<std::unique_ptr<AppState>> states;
};
