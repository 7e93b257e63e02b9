// Keeps the calling thread from being cancelled while the library works.
//
// The entry points run inside the dynamic loader (with its lock held) or
// inside fork(), and several of the calls they make (close, nanosleep) are
// cancellation points: a thread with a deferred cancellation pending would
// be ended there, leaving the loader's lock held and the next dlopen of
// any thread hanging, or the holder count half done. A request that comes
// meanwhile stays pending and acts at the thread's next cancellation
// point, after the library has returned. Costs no system call.
#pragma once

#include <pthread.h>

namespace gmem {

class NoCancellation {
public:
    NoCancellation() noexcept { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~NoCancellation() {
        int ignored;
        pthread_setcancelstate(previous_, &ignored);
    }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace gmem
