// The walk over a composition's clients when a client leaves (or sends another away) from
// within the call it was handed: every client still registered hears the call once, and
// none that left is called. A client registered during the walk is not called in it, so
// the walk ends even when clients register themselves again from within every call.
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
    Client* joining = nullptr;

    void handle(BaAnimData* anim, Call call, const char* what) {
        log->push_back(name + " " + what);
        if (call != on) return;
        if (leaving) anim->removeClient(leaving);
        if (joining) anim->addClient(joining);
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
        int removed;  // index of the client it removes, or -1
        int added;    // index of the client it then registers, or -1
        std::vector<std::string> want;
    } cases[] = {
        {"itself, on destroyed", Call::Destroyed, 0, 0, -1, {"a destroyed", "b destroyed", "c destroyed"}},
        {"an earlier one, on destroyed", Call::Destroyed, 1, 0, -1, {"a destroyed", "b destroyed", "c destroyed"}},
        {"a later one, on destroyed", Call::Destroyed, 0, 1, -1, {"a destroyed", "c destroyed"}},
        {"itself, on modified", Call::Modified, 1, 1, -1, {"a modified", "b modified", "c modified"}},
        {"itself, on clean", Call::Clean, 0, 0, -1, {"a clean", "b clean", "c clean"}},
        {"itself again, on modified", Call::Modified, 0, 0, 0, {"a modified", "b modified", "c modified"}},
        {"itself again, on destroyed", Call::Destroyed, 2, 2, 2, {"a destroyed", "b destroyed", "c destroyed"}},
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
        if (c.removed >= 0) clients[c.remover].leaving = &clients[c.removed];
        if (c.added >= 0) clients[c.remover].joining = &clients[c.added];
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

// Every client leaves and registers again from within its call: each hears the change
// once and the walk ends.
TEST(AnimDataClientWalk, EveryClientRegisteringAgain) {
    std::vector<std::string> log;
    Client clients[3];
    const char* names[] = {"a", "b", "c"};
    BaAnimData anim;
    for (int i = 0; i < 3; ++i) {
        clients[i].name = names[i];
        clients[i].log = &log;
        clients[i].on = Call::Modified;
        clients[i].leaving = &clients[i];
        clients[i].joining = &clients[i];
        anim.addClient(&clients[i]);
    }
    anim.setModelFile("again.mdl");
    EXPECT_EQ(log, (std::vector<std::string>{"a modified", "b modified", "c modified"}));
    for (Client& client : clients) anim.removeClient(&client);
}

}  // namespace anim_client_walk
