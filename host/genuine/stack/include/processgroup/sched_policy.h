// Android's libprocessgroup, which Debian does not ship, as far as libbinder needs it: the
// scheduling policy of a binder thread. A test guest has no process groups to move threads
// between, so setting a policy does nothing and every thread is in the default one.
#pragma once

#include <sys/types.h>

typedef enum {
    SP_DEFAULT = -1,
    SP_BACKGROUND = 0,
    SP_FOREGROUND = 1,
    SP_SYSTEM = 2,
} SchedPolicy;

static inline int set_sched_policy(int /* tid */, SchedPolicy /* policy */) {
    return 0;
}

static inline int get_sched_policy(int /* tid */, SchedPolicy* policy) {
    *policy = SP_DEFAULT;
    return 0;
}
