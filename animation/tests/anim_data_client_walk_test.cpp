// The walk over a composition's clients when a client leaves (or sends another away) from
// within the call it was handed: every client still registered hears the call once, and
// none that left is called.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace anim_client_walk {

enum class Call { Destroyed, Modified, Clean };

// Records its calls in a shared log; on the call named `on` it removes `leaving` (itself
// or another client) from the composition.
struct Client : BaAnimData::Client {
    std::string name;
    std::vector<std::string>* log = nullptr;
    Call on = Call::Destroyed;
    Client* leaving = nullptr;

    void handle(BaAnimData* anim, Call call, const char* what) {
        log->push_back(name + " " + what);
        if (leaving && call == on) anim->removeClient(leaving);
    }
    void destroyed(BaAnimData* anim) override { handle(anim, Call::Destroyed, "destroyed"); }
    void modified(BaAnimData* anim) override { handle(anim, Call::Modified, "modified"); }
    void clean(BaAnimData* anim) override { handle(anim, Call::Clean, "clean"); }
};

TEST(AnimDataClientWalk, ClientsLeavingDuringACall) {
    struct Case {
        const char* what;
        Call on;
        int remover;  // index of the client that removes
        int removed;  // index of the client it removes
        std::vector<std::string> want;
    } cases[] = {
        {"itself, on destroyed", Call::Destroyed, 0, 0, {"a destroyed", "b destroyed", "c destroyed"}},
        {"an earlier one, on destroyed", Call::Destroyed, 1, 0, {"a destroyed", "b destroyed", "c destroyed"}},
        {"a later one, on destroyed", Call::Destroyed, 0, 1, {"a destroyed", "c destroyed"}},
        {"itself, on modified", Call::Modified, 1, 1, {"a modified", "b modified", "c modified"}},
        {"itself, on clean", Call::Clean, 0, 0, {"a clean", "b clean", "c clean"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        Client clients[3];
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            clients[i].name = names[i];
            clients[i].log = &log;
        }
        clients[c.remover].on = c.on;
        clients[c.remover].leaving = &clients[c.removed];
        {
            auto anim = std::make_unique<BaAnimData>();
            if (c.on == Call::Clean) anim->setModified(true);
            for (Client& client : clients) anim->addClient(&client);
            if (c.on == Call::Modified) anim->setModelFile("walk.mdl");
            if (c.on == Call::Clean) anim->setModified(false);
            if (c.on != Call::Destroyed) {
                EXPECT_EQ(log, c.want);
                for (Client& client : clients) anim->removeClient(&client);
            }
        }
        if (c.on == Call::Destroyed) {
            EXPECT_EQ(log, c.want);
        }
    }
    BtGlobalMessages.clear();
}

}  // namespace anim_client_walk
