#pragma once

namespace norvelin {

// How the scheduler treats a thread. Threads and programs take the policy of the thread that starts
// them, so work that starts either says which it wants.
enum class SchedulingPolicy {
    normal,
    // Never chosen over the running thread when it wakes; it keeps its share of time. Work the GUI
    // thread wakes waits for a free processor instead of taking the GUI thread's.
    batch,
};

// Sets the calling thread's policy. One system call: safe in a child between fork and exec, where it
// chooses the program's policy.
void applySchedulingPolicy(SchedulingPolicy policy);

// The calling thread runs under `policy` until the scope ends, then under the policy it had before.
class SchedulingPolicyScope {
public:
    explicit SchedulingPolicyScope(SchedulingPolicy policy);
    ~SchedulingPolicyScope();
    SchedulingPolicyScope(const SchedulingPolicyScope&) = delete;
    SchedulingPolicyScope& operator=(const SchedulingPolicyScope&) = delete;

private:
    int m_previousPolicy; // -1 when it could not be read: nothing is restored
    int m_previousPriority = 0;
};

} // namespace norvelin
