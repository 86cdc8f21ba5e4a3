/*
 * Tests ModelOwner, which tracks which thread holds a session's models and reports a touch from
 * any other thread while checking is on. A Worker thread takes ownership through a Scope and keeps
 * it until the Worker is destroyed, as an operation's worker does. The tests then call session
 * methods from the test thread and collect or expect the reported violations. A nested Scope on a
 * second thread lends the models and gives them back to the outer holder when it ends.
 */
#include "app/model_owner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "link/pacer.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace drumlo::app {
namespace {

// A thread that owns the models, as an operation's worker does, until it is
// let go.
class Worker {
  public:
    explicit Worker(ModelOwner& owner)
        : thread_([this, &owner] {
              // Ownership lasts as long as this Scope, that is, until done_ is set and the lambda
              // returns.
              const ModelOwner::Scope owns(owner);
              std::unique_lock<std::mutex> lock(mutex_);
              holding_ = true;
              // Wakes the constructor, which must not return before ownership is taken; otherwise
              // the test's calls could run while the test thread still owns the models.
              changed_.notify_all();
              changed_.wait(lock, [this] { return done_; });
          }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    ~Worker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock so the thread cannot miss it between checking its predicate and
            // starting to wait.
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool done_ = false;
    // Declared last so the mutex, condition variable and flags are built before the thread starts
    // using them.
    std::thread thread_;
};

struct Rig {
    Rig()
        : vp(sim::parseVirtualTarget("8way-v2")),
          session(vp, pacer, prompt, host,
                  SessionFolders{dir.file(""), std::string(DRUMLO_SHIPPED_DATA) + "/"}) {}
    ::drumlo::testing::TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    ::drumlo::testing::ScriptedPrompt prompt;
    QuietHost host;
    Session session;
};

TEST(ModelOwner, TheThreadThatHoldsTheModelsMayTouchThem) {
    Rig r;
    r.session.modelOwner().checking = true;
    std::vector<std::string> seen;
    r.session.modelOwner().onViolation = [&](std::string_view where) { seen.emplace_back(where); };
    r.session.start();
    r.session.selectRow(1, 0);
    {
        const Worker worker(r.session.modelOwner());
        EXPECT_FALSE(r.session.modelOwner().ownedHere());
        // The window's thread while an operation runs.
        r.session.startFind();
        r.session.copyAll();
    }
    EXPECT_TRUE(r.session.modelOwner().ownedHere()) << "the models come back after the operation";
    r.session.startFind();
    // Only the two calls made while the worker held the models are reported; the startFind after
    // the worker ends is not.
    EXPECT_EQ(seen, (std::vector<std::string>{"startFind", "copyAll"}));
}

TEST(ModelOwner, ALentModelGoesBackToTheWorker) {
    ModelOwner owner;
    owner.checking = true;
    int violations = 0;
    owner.onViolation = [&](std::string_view) { ++violations; };
    std::thread worker([&] {
        const ModelOwner::Scope owns(owner);
        std::thread gui([&] {
            // The worker waits here, as for a question on the window's thread.
            const ModelOwner::Scope lent(owner);
            // Inside the lent scope this thread is the owner, so no violation; when the scope
            // ends, ownership goes back to the worker for its next check.
            owner.check("lent");
        });
        gui.join();
        owner.check("worker again");
    });
    worker.join();
    // Once the worker's scope has ended, the test thread may touch the models again without a
    // violation.
    owner.check("after");
    EXPECT_EQ(violations, 0);
}

TEST(ModelOwnerDeathTest, ATouchFromTheWrongThreadStopsTheProgram) {
    // The child runs the test again from the start, worker thread included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Rig r;
    r.session.modelOwner().checking = true;
    const Worker worker(r.session.modelOwner());
    // No onViolation handler is set here, so the check ends the process with this message.
    EXPECT_DEATH(r.session.startFind(), "startFind touched the session's models from a thread");
}

}  // namespace
}  // namespace drumlo::app
