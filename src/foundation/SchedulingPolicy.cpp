/*
 * Switches the calling thread between SCHED_OTHER and SCHED_BATCH. The scope saves the thread's
 * policy and priority first and sets them back when it ends.
 */
#include "foundation/SchedulingPolicy.h"

#include <sched.h>

namespace norvelin {

void applySchedulingPolicy(SchedulingPolicy policy) {
    // Priority zero is the only priority that SCHED_OTHER and SCHED_BATCH accept.
    const sched_param parameters{};
    // 0 names the calling thread on Linux, not the whole process.
    (void)::sched_setscheduler(0, policy == SchedulingPolicy::batch ? SCHED_BATCH : SCHED_OTHER, &parameters);
}

SchedulingPolicyScope::SchedulingPolicyScope(SchedulingPolicy policy) : m_previousPolicy(::sched_getscheduler(0)) {
    sched_param previous{};
    if (m_previousPolicy >= 0 && ::sched_getparam(0, &previous) == 0) m_previousPriority = previous.sched_priority;
    applySchedulingPolicy(policy);
}

SchedulingPolicyScope::~SchedulingPolicyScope() {
    if (m_previousPolicy < 0) return;
    sched_param previous{};
    previous.sched_priority = m_previousPriority;
    (void)::sched_setscheduler(0, m_previousPolicy, &previous);
}

} // namespace norvelin
