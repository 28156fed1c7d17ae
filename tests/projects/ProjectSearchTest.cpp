#include "QAVPelkoUtils.h"

#include "SearchTool.h"
#include "TempTree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Puts the built pelko-mdfind first on PATH and points HOME at a tree of the test's own,
// for the duration of one test.
class ProjectSearch : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = qgetenv("PATH");
        savedHome_ = qgetenv("HOME");
        qputenv("PATH", QFileInfo(QStringLiteral(PELKO_MDFIND)).absolutePath().toLocal8Bit() + ':' + savedPath_);
        qputenv("HOME", tree_.root().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        qputenv("HOME", savedHome_);
    }
    void project(const QString& relative) const {
        tree_.write(relative + QStringLiteral("/project.pbxproj"), "{ }");
    }

    TempTree tree_;

private:
    QByteArray savedPath_;
    QByteArray savedHome_;
};

TEST(ProjectMap, FollowsTheFilterAndLaterPathRules) {
    const QStringList lines{
        "/a/App.xcodeproj",
        "/Users/x/Pods/Pod.xcodeproj",
        "/Users/x/MyPods/Mine.xcodeproj",
        "/users/x/pods/Lower.xcodeproj",
        "/Users/x/Frameworks/F.xcodeproj",
        "/Users/x/Library/Application Support/S.xcodeproj",
        "/Users/x/Library/Application Supported/T.xcodeproj",
        "/b/App.xcodeproj",
        "/c/Trailing.xcodeproj/",
        "",
    };
    const ProjectMap expected{
        {"App.xcodeproj", "/b/App.xcodeproj"},
        {"Mine.xcodeproj", "/Users/x/MyPods/Mine.xcodeproj"},
        {"Lower.xcodeproj", "/users/x/pods/Lower.xcodeproj"},
        {"T.xcodeproj", "/Users/x/Library/Application Supported/T.xcodeproj"},
        {"Trailing.xcodeproj", "/c/Trailing.xcodeproj/"},
    };
    EXPECT_EQ(projectMapFromLines(lines), expected);
    EXPECT_TRUE(projectMapFromLines({""}).isEmpty());
}

TEST(ProjectMap, LastPathComponent) {
    const QPair<QString, QString> cases[] = {
        {"/a/App.xcodeproj", "App.xcodeproj"}, {"/a/b/", "b"}, {"App", "App"},
        {"/", "/"}, {"", ""}, {"//", "/"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(lastPathComponent(path), name) << path.toStdString();
}

TEST(SearchToolLookup, PrefersTheProgramsFolderThenPath) {
    TempTree tree;
    const QString beside = tree.write(QStringLiteral("bin/pelko-mdfind"), "#!/bin/sh\n");
    const QString onPath = tree.write(QStringLiteral("path/pelko-mdfind"), "#!/bin/sh\n");
    const QString notExecutable = tree.write(QStringLiteral("plain/pelko-mdfind"), "");
    for (const QString& file : {beside, onPath})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = tree.path("plain") + ':' + tree.path("path");
    EXPECT_EQ(findSearchTool(tree.path("bin"), path), beside);
    EXPECT_EQ(findSearchTool(tree.path("none"), path), onPath);
    EXPECT_EQ(findSearchTool(QString(), tree.path("plain")), QString());
    (void)notExecutable;
}

TEST_F(ProjectSearch, FindsTheUsersProjectsWithTheRealTool) {
    project("work/a/App.xcodeproj");
    project("work/b/App.xcodeproj");  // listed later, so it wins
    project("work/Pods/Pod.xcodeproj");
    project("work/MyPods/Mine.xcodeproj");
    project("work/pods/Lower.xcodeproj");
    project("work/Vendor/Frameworks/F.xcodeproj");
    project("Library/Application Support/Tool/S.xcodeproj");
    project("work/App.xcodeproj/inner/Nested.xcodeproj");  // inside a bundle: not searched
    tree_.write("work/notes.xcodeproj.txt", "");

    const ProjectMap expected{
        {"App.xcodeproj", tree_.path("work/b/App.xcodeproj")},
        {"Mine.xcodeproj", tree_.path("work/MyPods/Mine.xcodeproj")},
        {"Lower.xcodeproj", tree_.path("work/pods/Lower.xcodeproj")},
    };
    EXPECT_EQ(QAVPelkoUtils::getUserProjects(), expected);
    EXPECT_EQ(QAVPelkoUtils::getUserProjectsInFolder(tree_.path("work")), expected);

    const ProjectMap onlyA{{"App.xcodeproj", tree_.path("work/a/App.xcodeproj")}};
    EXPECT_EQ(QAVPelkoUtils::getUserProjectsInFolder(tree_.path("work/a")), onlyA);
}

TEST_F(ProjectSearch, AFolderWithoutProjectsGivesAnEmptyMap) {
    tree_.write("empty/readme.txt", "");
    for (const char* folder : {"empty", "does-not-exist"}) {
        const std::optional<ProjectMap> map = QAVPelkoUtils::getUserProjectsInFolder(tree_.path(folder));
        ASSERT_TRUE(map.has_value()) << folder;
        EXPECT_TRUE(map->isEmpty()) << folder;
    }
}

TEST_F(ProjectSearch, LineListsEndWithAnEmptyText) {
    project("x/App.xcodeproj");
    project("x/Other.xcodeproj");
    EXPECT_EQ(QAVPelkoUtils::_findWithFileNames({"App.xcodeproj", "Oth?r.*"}),
              (QStringList{tree_.path("x/App.xcodeproj"), tree_.path("x/Other.xcodeproj"), ""}));
    EXPECT_EQ(QAVPelkoUtils::_findWithFileNames({"Nothing*"}), QStringList{""});
}

TEST_F(ProjectSearch, WithoutTheToolTheSearchIsEmpty) {
    qputenv("PATH", tree_.path("nowhere").toLocal8Bit());
    EXPECT_FALSE(QAVPelkoUtils::_findWithArguments({"kMDItemFSName=*"}).has_value());
    EXPECT_TRUE(QAVPelkoUtils::getUserProjects().isEmpty());
    EXPECT_FALSE(QAVPelkoUtils::getUserProjectsInFolder(tree_.root()).has_value());
}

}  // namespace
