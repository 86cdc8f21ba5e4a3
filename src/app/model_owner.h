#pragma once
// Which thread may touch the session's models (the program list, the setup,
// the window model, the link and the operation runner) at a given moment.
//
// The desktop program runs each programmer operation on a worker thread. For
// as long as it runs, that thread owns every model; the window's thread
// touches none of them, except while the worker waits for it (a question, a
// file choice, a refresh it asked for), when the worker lends them. Every
// other time the thread that made the session owns them. Debug builds check
// this at the session's entry points and in the window's handlers: touching
// the models from the wrong thread fails loudly there instead of racing.

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

namespace drumlo::app {

class ModelOwner {
  public:
    // The constructing thread owns the models.
    ModelOwner() : owner_(std::this_thread::get_id()) {}
    ModelOwner(const ModelOwner&) = delete;
    ModelOwner& operator=(const ModelOwner&) = delete;

    // The calling thread takes the models for its lifetime and hands them
    // back to the thread that had them: an operation's worker for the whole
    // operation, the window's thread while the waiting worker lends them.
    class Scope {
      public:
        explicit Scope(ModelOwner& owner)
            : owner_(owner), previous_(owner.owner_.exchange(std::this_thread::get_id())) {}
        ~Scope() { owner_.owner_.store(previous_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        ModelOwner& owner_;
        std::thread::id previous_;
    };

    // Whether the calling thread may touch the models now.
    bool ownedHere() const { return owner_.load() == std::this_thread::get_id(); }

    // Checks that the calling thread owns the models; `where` names the
    // entry point in the report. Does nothing while checking is off.
    void check(std::string_view where) const {
        if (checking && !ownedHere()) violation(where);
    }

    // On in debug builds. Tests switch it on to see a violation reported.
    bool checking = kDebugBuild;
    // What a violation does; by default it says where and aborts.
    std::function<void(std::string_view where)> onViolation;

  private:
#ifdef NDEBUG
    static constexpr bool kDebugBuild = false;
#else
    static constexpr bool kDebugBuild = true;
#endif
    void violation(std::string_view where) const;

    std::atomic<std::thread::id> owner_;
};

}  // namespace drumlo::app
