#include "TempTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString kPelko = QStringLiteral(PELKO_COMMAND);

TEST(ProjectsCommand, PrintsTheProjectMapOfAFolder) {
    TempTree tree;
    tree.write("x/App.xcodeproj/project.pbxproj", "{ }");
    tree.write("Pods/Pod.xcodeproj/project.pbxproj", "{ }");
    // pelko finds pelko-mdfind beside itself, whatever PATH says.
    const ToolRun run = runTool(kPelko, {"projects", "--in", tree.root()}, {"PATH=/nonexistent"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json, (QJsonObject{{"App.xcodeproj", tree.path("x/App.xcodeproj")}}));
}

TEST(ProjectsCommand, PrintsAProjectSummary) {
    TempTree tree;
    tree.write("App.xcodeproj/project.pbxproj",
               "{ objects = { P = { attributes = { ORGANIZATIONNAME = Org; }; targets = ( ); }; }; rootObject = P; }");
    const ToolRun run = runTool(kPelko, {"project", tree.path("App.xcodeproj")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object(),
              (QJsonObject{{"organization_name", "Org"}, {"targets", QJsonArray()}}));
    EXPECT_TRUE(run.err.isEmpty()) << "the reader's notes stay quiet without --verbose";
    EXPECT_TRUE(runTool(kPelko, {"project", "-v", tree.path("App.xcodeproj")}).err.contains("Will parse: "));
}

TEST(ProjectsCommand, FailsWithOneLineForAnUnreadableProject) {
    TempTree tree;
    const ToolRun run = runTool(kPelko, {"project", tree.path("Missing.xcodeproj")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Missing.xcodeproj"));
    for (const QStringList& bad : {QStringList{"project"}, QStringList{"projects", "--in"},
                                   QStringList{"projects", "extra"}})
        EXPECT_EQ(runTool(kPelko, bad).exitCode, 2) << bad.join(' ').toStdString();
    EXPECT_EQ(runTool(kPelko, {"projects", "--help"}).exitCode, 0);
}

TEST(ProjectsCommand, FailsWhenTheSearchToolIsNowhere) {
    // A copy of the command away from pelko-mdfind, with an empty PATH.
    TempTree tree;
    const QString lonely = tree.path("pelko");
    ASSERT_TRUE(QFile::copy(kPelko, lonely));
    const ToolRun run = runTool(lonely, {"projects", "--in", tree.root()}, {"PATH=" + tree.path("none")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("pelko-mdfind")) << run.err.constData();
}

}  // namespace
