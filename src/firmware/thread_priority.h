#pragma once
// Raises the calling thread's scheduling priority for the life of the object
// and restores it afterwards, so that page programming and read-back are not
// held up between USB transfers. Best effort: where the platform refuses
// (no privilege, no such call) the thread simply keeps its priority.

namespace drumlo::firmware {

class ThreadPriorityBoost {
  public:
    ThreadPriorityBoost();
    ~ThreadPriorityBoost();
    ThreadPriorityBoost(const ThreadPriorityBoost&) = delete;
    ThreadPriorityBoost& operator=(const ThreadPriorityBoost&) = delete;

    bool raised() const { return raised_; }

  private:
    bool raised_ = false;
    int previous_ = 0;
};

}  // namespace drumlo::firmware
