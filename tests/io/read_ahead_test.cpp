// The thread that gives the read-ahead hints: every range asked for reaches
// the kernel, in order, from a thread that takes no signals; a descriptor
// being closed gets no hint after it; a child of fork gives its own.
#include "io/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "io/system_calls.h"

namespace {

using io::detail::forget_read_ahead;
using io::detail::read_ahead;
using io::detail::read_ahead_waiting;
using io::detail::wait_for_read_ahead;

constexpr off_t mib = 1024 * 1024;

struct Given {
    int fd;
    off_t offset, length;
    int advice;
    pthread_t thread;
    bool signals_blocked;  // SIGINT, SIGTERM and SIGHUP blocked in the thread giving it
};

// The kernel's side, recorded: every hint, and a descriptor whose hints
// are held until the test lets them go.
struct Kernel {
    std::mutex m;
    std::condition_variable changed;
    std::vector<Given> given;
    int held_fd = -1;
    bool holding = false;  // a hint for held_fd is being held
};
Kernel& kernel() {
    static Kernel k;
    return k;
}

int record_hint(int fd, off_t offset, off_t length, int advice) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const bool blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                         sigismember(&mask, SIGHUP) == 1;
    Kernel& k = kernel();
    std::unique_lock lock(k.m);
    k.given.push_back({fd, offset, length, advice, pthread_self(), blocked});
    if (fd == k.held_fd) {
        k.holding = true;
        k.changed.notify_all();
        k.changed.wait(lock, [&k] { return k.held_fd < 0; });
        k.holding = false;
    }
    return 0;
}

class ReadAheadThread : public ::testing::Test {
protected:
    void SetUp() override {
        wait_for_read_ahead();
        std::lock_guard lock(kernel().m);
        kernel().given.clear();
        kernel().held_fd = -1;
        io::system_calls().fadvise = record_hint;
    }
    void TearDown() override {
        release();
        wait_for_read_ahead();
        io::detail::set_read_ahead_in_background(true);
        io::system_calls().fadvise = io::real_system_calls().fadvise;
    }
    static void hold(int fd) {
        std::lock_guard lock(kernel().m);
        kernel().held_fd = fd;
    }
    static void wait_until_held() {
        std::unique_lock lock(kernel().m);
        kernel().changed.wait(lock, [] { return kernel().holding; });
    }
    static void release() {
        std::lock_guard lock(kernel().m);
        kernel().held_fd = -1;
        kernel().changed.notify_all();
    }
    static std::vector<Given> given() {
        std::lock_guard lock(kernel().m);
        return kernel().given;
    }
};

// Ranges that follow one another reach the kernel in order, once each, in
// pieces of at most hint_piece bytes (the kernel reads no more of one
// hint), from a thread other than the caller's that has every signal
// blocked; the caller's own signal mask is as it was. Two descriptors'
// ranges are both given whole.
TEST_F(ReadAheadThread, RangesReachTheKernelInOrderInPiecesFromAThreadThatTakesNoSignals) {
    sigset_t before, after;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    for (off_t at = 0; at < 64 * mib; at += 4 * mib) read_ahead(40, at, 4 * mib);
    read_ahead(41, 0, 8 * mib + 5);
    wait_for_read_ahead();
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));

    std::array<off_t, 2> next = {0, 0};
    for (const Given& g : given()) {
        EXPECT_EQ(g.advice, POSIX_FADV_WILLNEED);
        EXPECT_FALSE(pthread_equal(g.thread, pthread_self()));
        EXPECT_TRUE(g.signals_blocked);
        EXPECT_GT(g.length, 0);
        EXPECT_LE(g.length, io::detail::hint_piece);
        ASSERT_TRUE(g.fd == 40 || g.fd == 41);
        off_t& n = next[static_cast<std::size_t>(g.fd - 40)];
        EXPECT_EQ(g.offset, n) << "pieces are given in order, none twice or left out";
        n = g.offset + g.length;
    }
    EXPECT_EQ(next[0], 64 * mib);
    EXPECT_EQ(next[1], 8 * mib + 5);
}

// A range that does not follow the one waiting (a search started again)
// takes its place: the kernel is not asked for what the search left.
TEST_F(ReadAheadThread, ARangeThatDoesNotFollowReplacesTheOneWaiting) {
    constexpr off_t small = 4096;
    hold(50);
    read_ahead(50, 0, small);
    wait_until_held();
    read_ahead(51, 0, small);
    read_ahead(51, 100 * mib, small);
    release();
    wait_for_read_ahead();
    std::vector<Given> g = given();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].fd, 51);
    EXPECT_EQ(g[1].offset, 100 * mib);
    EXPECT_EQ(g[1].length, small);
}

// Forgetting a descriptor (before its file is closed) drops what is left
// of its hints and returns only once the thread has finished the piece it
// is giving; other descriptors' hints are still given.
TEST_F(ReadAheadThread, ADescriptorForgottenGetsNoHintAfterward) {
    hold(60);
    read_ahead(60, 0, 4 * mib);
    wait_until_held();
    read_ahead(60, 4 * mib, 4 * mib);
    read_ahead(61, 0, io::detail::hint_piece);
    std::atomic<bool> returned = false;
    std::thread closer([&returned] {
        forget_read_ahead(60);
        returned = true;
    });
    // The forget has dropped the waiting hint once none is left for 60;
    // it still waits for the piece being given.
    while (read_ahead_waiting(60)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned) << "forgotten while its hint was being given";
    release();
    closer.join();
    wait_for_read_ahead();
    std::vector<Given> g = given();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].fd, 60);
    EXPECT_EQ(g[0].offset, 0);
    EXPECT_EQ(g[1].fd, 61);
}

// Given at once, a hint is the caller's own calls, in the same pieces.
TEST_F(ReadAheadThread, WithoutTheThreadTheCallerGivesTheHint) {
    io::detail::set_read_ahead_in_background(false);
    read_ahead(70, mib, 2 * mib);
    off_t next = mib;
    for (const Given& g : given()) {
        EXPECT_TRUE(pthread_equal(g.thread, pthread_self()));
        EXPECT_EQ(g.offset, next);
        EXPECT_LE(g.length, io::detail::hint_piece);
        next = g.offset + g.length;
    }
    EXPECT_EQ(next, 3 * mib);
}

// A process that cannot start the thread (a job at its limit of tasks)
// gives its hints itself, and tries no more.
TEST_F(ReadAheadThread, WhereNoThreadCanBeStartedTheCallerGivesTheHints) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        static int tries = 0;
        io::system_calls().pthread_create = [](pthread_t*, const pthread_attr_t*, void* (*)(void*),
                                               void*) {
            ++tries;
            return EAGAIN;
        };
        read_ahead(90, 0, 4096);
        read_ahead(90, 4096, 4096);
        wait_for_read_ahead();
        const std::vector<Given> g = given();
        const bool own = g.size() == 2 && pthread_equal(g[0].thread, pthread_self()) &&
                         pthread_equal(g[1].thread, pthread_self());
        ::_exit(own && tries == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// A child forked while the thread was giving a hint has no thread: it does
// not wait for the parent's, and its own hints are given.
TEST_F(ReadAheadThread, AChildOfForkGivesItsOwnHints) {
    hold(80);
    read_ahead(80, 0, 4096);
    wait_until_held();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);  // a child that waits for the parent's thread dies
        {
            std::lock_guard lock(kernel().m);  // the copy taken while the parent's thread held it
            kernel().held_fd = -1;
            kernel().given.clear();
        }
        forget_read_ahead(80);
        read_ahead(81, 0, 4096);
        wait_for_read_ahead();
        const std::vector<Given> g = given();
        ::_exit(g.size() == 1 && g[0].fd == 81 && !pthread_equal(g[0].thread, pthread_self()) ? 0
                                                                                              : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    release();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace
