#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

namespace {

const QString kName = QStringLiteral("TestNotification");

class NotificationCenterTest : public ::testing::Test {
protected:
    ~NotificationCenterTest() override {
        for (auto& h : handles_) center_.removeObserver(h);
    }
    NotificationCenter::ObserverHandle observe(const QString& name, const void* sender,
                                               NotificationCenter::Block block) {
        handles_.push_back(center_.addObserver(name, sender, std::move(block)));
        return handles_.back();
    }

    NotificationCenter center_;
    std::vector<NotificationCenter::ObserverHandle> handles_;
};

TEST_F(NotificationCenterTest, DeliversSynchronouslyOnTheMainThreadInOrderWithTypedInfo) {
    std::vector<int> seen;
    observe(kName, nullptr, [&](const Notification& n) { seen.push_back(*n.info<int>() * 10); });
    observe(kName, nullptr, [&](const Notification& n) { seen.push_back(*n.info<int>()); });
    observe(QStringLiteral("Other"), nullptr, [&](const Notification&) { seen.push_back(-1); });

    center_.post(kName, nullptr, 7);
    EXPECT_EQ(seen, (std::vector<int>{70, 7}));
}

// An observer that keeps the notification keeps its info, after the poster's is gone.
TEST_F(NotificationCenterTest, KeptNotificationKeepsItsInfo) {
    std::vector<Notification> kept;
    observe(kName, nullptr, [&](const Notification& n) { kept.push_back(n); });
    {
        std::string info = "lent for the delivery only";
        center_.post(kName, nullptr, info);
        info.assign(40, 'x');
    }
    Notification moved = std::move(kept.front());
    Notification assigned;
    assigned = moved;
    for (const Notification* n : {&moved, &assigned}) {
        ASSERT_NE(n->info<std::string>(), nullptr);
        EXPECT_EQ(*n->info<std::string>(), "lent for the delivery only");
        EXPECT_TRUE(n->userInfo.has_value());
        EXPECT_EQ(n->info<int>(), nullptr);
    }
}

TEST_F(NotificationCenterTest, WrongTypeOfInfoGivesNull) {
    bool called = false;
    observe(kName, nullptr, [&](const Notification& n) {
        called = true;
        EXPECT_EQ(n.info<QString>(), nullptr);
    });
    center_.post(kName, nullptr, 3);
    EXPECT_TRUE(called);
}

TEST_F(NotificationCenterTest, FiltersBySenderAndEmptyNameObservesAll) {
    int a = 0, b = 0;
    int fromA = 0, all = 0;
    observe(kName, &a, [&](const Notification&) { ++fromA; });
    observe(QString(), nullptr, [&](const Notification&) { ++all; });
    center_.post(kName, &a, {});
    center_.post(kName, &b, {});
    center_.post(QStringLiteral("Other"), &a, {});
    EXPECT_EQ(fromA, 1);
    EXPECT_EQ(all, 3);
}

TEST_F(NotificationCenterTest, RemovedHandleIsNotCalled) {
    int calls = 0;
    auto handle = observe(kName, nullptr, [&](const Notification&) { ++calls; });
    center_.post(kName, nullptr, {});
    center_.removeObserver(handle);
    center_.post(kName, nullptr, {});
    EXPECT_EQ(calls, 1);
}

// Catches iterating a list that removal changes under the loop, and calling an
// observer that was removed earlier in the same delivery.
TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    std::vector<std::string> seen;
    NotificationCenter::ObserverHandle first, second, third;
    first = observe(kName, nullptr, [&](const Notification&) {
        seen.push_back("first");
        center_.removeObserver(first);
        center_.removeObserver(third);
    });
    second = observe(kName, nullptr, [&](const Notification&) {
        seen.push_back("second");
        observe(kName, nullptr, [&](const Notification&) { seen.push_back("added"); });
    });
    third = observe(kName, nullptr, [&](const Notification&) { seen.push_back("third"); });

    center_.post(kName, nullptr, {});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    seen.clear();
    center_.removeObserver(second);
    center_.post(kName, nullptr, {});
    EXPECT_EQ(seen, (std::vector<std::string>{"added"}));
}

// Catches a delivery that walks a list a nested post has since replaced and freed.
TEST_F(NotificationCenterTest, NestedPostAfterTheListChangedLeavesTheOuterDeliveryWhole) {
    const QString inner = QStringLiteral("Inner");
    std::vector<std::string> seen;
    observe(kName, nullptr, [&](const Notification&) {
        seen.push_back("outer 1");
        observe(inner, nullptr, [&](const Notification&) { seen.push_back("inner"); });
        center_.post(inner, nullptr, {});
    });
    observe(kName, nullptr, [&](const Notification&) { seen.push_back("outer 2"); });

    center_.post(kName, nullptr, {});
    EXPECT_EQ(seen, (std::vector<std::string>{"outer 1", "inner", "outer 2"}));
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadIsDeliveredOnTheMainThreadInOrder) {
    std::vector<int> seen;
    std::vector<bool> onMain;
    QEventLoop loop;
    observe(kName, nullptr, [&](const Notification& n) {
        seen.push_back(*n.info<int>());
        onMain.push_back(QThread::currentThread() == qApp->thread());
        if (seen.size() == 100) loop.quit();
    });
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) center_.post(kName, nullptr, i);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not a wait
    loop.exec();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(std::count(onMain.begin(), onMain.end(), true), 100);
}

TEST(NotificationCenterDefault, IsOneCentre) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
