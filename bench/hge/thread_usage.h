#pragma once
// Processor time and context switches of this process's threads, read from
// /proc/self/task: how much of a drawing's work threads other than the one
// that timed it did (Qt's pooled threads, to which QPainter hands large
// fills), and how often the threads were switched.

#include <sys/types.h>

#include <cstdint>

struct CThreadUsage {
    double m_OwnSeconds = 0;   // user and system time of the thread given
    double m_OtherSeconds = 0; // of every other thread
    uint64_t m_Switches = 0;   // voluntary and involuntary switches of all threads
};

pid_t CurrentThreadId();

// The usage so far of the threads alive now, the thread own apart. A thread
// that ends takes its figures with it: keep pooled threads alive while
// measuring (QThreadPool::setExpiryTimeout(-1)).
CThreadUsage ReadThreadUsage(pid_t own);
