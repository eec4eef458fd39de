#include "run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

TEST(ContextThread, HasExactlyEightMebibytesOfStack) {
    std::size_t stack = 0;
    auto ran = tvq::host::run_on_thread("tvq-test", tvq::host::context_stack_size, [&stack] {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(stack, 8u * 1024 * 1024);
}

TEST(ContextThread, AnUnusableStackSizeIsACreationFailure) {
    bool ran_job = false;
    auto ran = tvq::host::run_on_thread("tvq-test", 1, [&ran_job] { ran_job = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(ran_job);
}

TEST(ContextThread, BuildsTheContextOffTheMainThread) {
    auto context = tvq::host::build_context_on_thread();
    ASSERT_TRUE(context) << context.error().message;
    EXPECT_EQ(context->windows.front().label, "main");
}

}  // namespace
