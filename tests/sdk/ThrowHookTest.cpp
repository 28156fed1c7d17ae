#include "QAVThrowHook.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int seen = 0;
QString lastReason;

// A handler that itself throws: the hook must neither recurse nor lose the exception
// being raised.
void throwingHandler(const QAVThrowRecord& record) {
    ++seen;
    lastReason = qavThrowReason(record);
    throw std::logic_error("inside the hook");
}

class ThrowHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen = 0;
        qavSetThrowHandler(throwingHandler);
    }
    void TearDown() override { qavSetThrowHandler(nullptr); }
};

TEST_F(ThrowHookTest, EachThrowOnceRethrowsNotAndTheRaiseGoesOn) {
    try {
        throw std::runtime_error("outer");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "outer");
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(lastReason, "outer");
    ASSERT_NE(qavLastThrow(), nullptr);
    EXPECT_GT(qavLastThrow()->depth, 1);

    try {
        try {
            throw 42;
        } catch (...) {
            throw;  // a rethrow is not a new exception
        }
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(lastReason, "int");

    {
        QAVThrowHookPause pause;
        try {
            throw std::runtime_error("while paused");
        } catch (const std::exception&) {
        }
    }
    EXPECT_EQ(seen, 2);
}

// what() of a class derived from std::exception through a second base is found at the
// adjusted address.
TEST_F(ThrowHookTest, ReasonOfDerivedExceptions) {
    struct Tag {
        virtual ~Tag() = default;
        int padding = 7;
    };
    struct Derived : Tag, std::out_of_range {
        Derived() : std::out_of_range("derived reason") {}
    };
    try {
        throw Derived();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(lastReason, "derived reason");
}

}  // namespace
