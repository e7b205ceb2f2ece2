// A limit on the size of the files this process writes, for tests of a disk filling up.
#pragma once

#include <csignal>
#include <sys/resource.h>
#include <utility>

// Files of this process may not grow beyond a few bytes while it lives: a write beyond fails as
// on a full disk, with a reason of its own ("File too large").
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) : previousSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() { lift(); }

    void lift()
    {
        if (std::exchange(active, false))
            setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    bool isActive() const { return active; }

private:
    rlimit previous {};
    decltype(SIG_IGN) previousSignal;
    bool active = false;
};
