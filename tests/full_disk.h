// A full disk for the tests of saves, without a file system of its own: while a
// File_Size_Limit lives the process writes no file past the given size, and every write beyond
// fails (EFBIG) as on a disk that has filled up, instead of raising SIGXFSZ.
#pragma once

#include <csignal>

#include <sys/resource.h>

class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &kept_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = kept_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &kept_);
        std::signal(SIGXFSZ, previous_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    rlimit kept_{};
    void (*previous_)(int) = SIG_DFL;
};
