#include "QAVPelkoUtils.h"

#include "Fixtures.h"
#include "TempTree.h"

#include <QJsonArray>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Collects the messages of the project discovery category while it lives.
class LogCapture {
public:
    LogCapture() {
        instance_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (instance_ != nullptr && qstrcmp(context.category, "pelko.projects") == 0) {
            QMutexLocker lock(&instance_->mutex_);
            instance_->lines_.append(message);
        }
    }
    static inline LogCapture* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};

struct TargetSpec {
    QString name;
    QString productType;  // empty: no productType key
    QString infoPlistFile;
};

// A minimal project file of the shape Xcode writes, one configuration per target.
QByteArray projectFile(const std::optional<QString>& organization, const QList<TargetSpec>& targets) {
    QString objects;
    QStringList targetIds;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const TargetSpec& t = targets[i];
        const QString id = QStringLiteral("T%1").arg(i), list = QStringLiteral("L%1").arg(i),
                      config = QStringLiteral("C%1").arg(i);
        targetIds << id + QStringLiteral(" /* ") + t.name + QStringLiteral(" */");
        objects += QStringLiteral("\t\t%1 = {\n\t\t\tisa = PBXNativeTarget;\n\t\t\tbuildConfigurationList = %2;\n"
                                  "\t\t\tname = \"%3\";\n\t\t\tproductName = \"%3Product\";\n")
                       .arg(id, list, t.name);
        if (!t.productType.isEmpty())
            objects += QStringLiteral("\t\t\tproductType = \"%1\";\n").arg(t.productType);
        objects += QStringLiteral("\t\t};\n\t\t%1 = {isa = XCConfigurationList; buildConfigurations = (%2 /* Debug */, C9 ); };\n")
                       .arg(list, config);
        objects += QStringLiteral("\t\t%1 = {isa = XCBuildConfiguration; buildSettings = {\n"
                                  "\t\t\t\tINFOPLIST_FILE = \"%2\";\n\t\t\t\tSDKROOT = iphoneos;\n\t\t\t}; name = Debug; };\n")
                       .arg(config, t.infoPlistFile);
    }
    const QString attributes = organization
        ? QStringLiteral("attributes = { LastUpgradeCheck = 1500; ORGANIZATIONNAME = \"%1\"; };")
                  .arg(QString(*organization).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")))
        : QStringLiteral("attributes = { LastUpgradeCheck = 1500; };");
    return QStringLiteral("// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjectVersion = 56;\n\tobjects = {\n%1"
                          "\t\tP0 /* Project object */ = {\n\t\t\tisa = PBXProject;\n\t\t\t%2\n"
                          "\t\t\ttargets = (\n\t\t\t\t%3,\n\t\t\t);\n\t\t};\n\t};\n\trootObject = P0 /* Project object */;\n}\n")
        .arg(objects, attributes, targetIds.join(QStringLiteral(",\n\t\t\t\t")))
        .toUtf8();
}

QByteArray infoPlist(const QString& entries) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleName</key><string>$(PRODUCT_NAME)</string>") +
            entries + QStringLiteral("</dict></plist>\n"))
        .toUtf8();
}

const QString kApp = QStringLiteral("com.apple.product-type.application");
const QString kUnitTest = QStringLiteral("com.apple.product-type.bundle.unit-test");
const QByteArray kIosInfo = infoPlist(QStringLiteral("<key>LSRequiresIPhoneOS</key><true/>"));
const QByteArray kMacInfo = infoPlist(QStringLiteral("<key>LSMinimumSystemVersion</key><string>13.0</string>"));

QStringList targetNames(const ProjectSummary& summary) {
    QStringList names;
    for (const TargetSummary& t : summary.targets) names << t.name;
    return names;
}

TEST(ProjectReader, ReadsTargetsAndOrganisationAndLogsWhatItParses) {
    TempTree tree;
    tree.write(QStringLiteral("p/App.xcodeproj/project.pbxproj"),
               projectFile(QStringLiteral("Acme \"Labs\" \\ Co"), {{QStringLiteral("App"), kApp, QStringLiteral("App/Info.plist")}}));
    tree.write(QStringLiteral("p/App/Info.plist"), kIosInfo);
    LogCapture log;
    const std::optional<ProjectSummary> summary =
        QAVPelkoUtils::parseXcodeProject(tree.path(QStringLiteral("p/App.xcodeproj")));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->organizationName, QStringLiteral("Acme \"Labs\" \\ Co"));
    ASSERT_EQ(summary->targets.size(), 1u);
    const TargetSummary& target = summary->targets[0];
    EXPECT_EQ(target.name, QStringLiteral("App"));
    EXPECT_EQ(target.productName, QStringLiteral("AppProduct"));
    EXPECT_EQ(target.info.value("CFBundleName"), QVariant(QStringLiteral("$(PRODUCT_NAME)")));
    EXPECT_EQ(target.info.value("LSRequiresIPhoneOS"), QVariant(true));
    EXPECT_EQ(log.lines(), QStringList{"Will parse: " + tree.path(QStringLiteral("p/App.xcodeproj/project.pbxproj"))});

    // A trailing slash on the bundle changes nothing, the folder beside it included.
    const std::optional<ProjectSummary> slashed =
        QAVPelkoUtils::parseXcodeProject(tree.path(QStringLiteral("p/App.xcodeproj/")));
    ASSERT_TRUE(slashed.has_value());
    EXPECT_EQ(slashed->targets, summary->targets);

    const QJsonObject json = summary->toJson();
    EXPECT_EQ(json.keys(), (QStringList{"organization_name", "targets"}));
    const QJsonObject first = json.value("targets").toArray().at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{"info", "name", "productName"}));
    EXPECT_EQ(first.value("info").toObject().value("LSRequiresIPhoneOS"), QJsonValue(true));
}

TEST(ProjectReader, TableOfSmallProjects) {
    const struct {
        const char* what;
        std::optional<QString> organization;
        QList<TargetSpec> targets;
        QList<QPair<QString, QByteArray>> files;  // beside the bundle
        QStringList expectedTargets;
        QStringList expectedLog;  // after "Will parse: ..."
    } cases[] = {
        {"no organisation name", std::nullopt,
         {{"App", kApp, "App/Info.plist"}}, {{"App/Info.plist", kIosInfo}}, {"App"}, {}},
        {"a unit-test target beside the app", QStringLiteral("Org"),
         {{"App", kApp, "App/Info.plist"}, {"AppTests", kUnitTest, "AppTests/Info.plist"}},
         {{"App/Info.plist", kIosInfo}, {"AppTests/Info.plist", kIosInfo}}, {"App"},
         {"Target is NOT an App: com.apple.product-type.bundle.unit-test, ignore!"}},
        {"a macOS application", QStringLiteral("Org"),
         {{"Mac", kApp, "Mac/Info.plist"}}, {{"Mac/Info.plist", kMacInfo}}, {},
         {"Target is NOT an iOS app, ignore! "}},
        {"a missing Info.plist", QStringLiteral("Org"),
         {{"App", kApp, "Gone/Info.plist"}}, {}, {}, {"Target is NOT an iOS app, ignore! "}},
        {"$(SRCROOT) taken as written", QStringLiteral("Org"),
         {{"App", kApp, "$(SRCROOT)/App/Info.plist"}}, {{"App/Info.plist", kIosInfo}}, {},
         {"Target is NOT an iOS app, ignore! "}},
        {"no product type", QStringLiteral("Org"),
         {{"Aggregate", QString(), "App/Info.plist"}}, {{"App/Info.plist", kIosInfo}}, {},
         {"Target is NOT an App: (null), ignore!"}},
        {"a text LSRequiresIPhoneOS read with boolValue", QStringLiteral("Org"),
         {{"Yes", kApp, "Yes.plist"}, {"No", kApp, "No.plist"}},
         {{"Yes.plist", infoPlist("<key>LSRequiresIPhoneOS</key><string>YES</string>")},
          {"No.plist", infoPlist("<key>LSRequiresIPhoneOS</key><string>NO</string>")}},
         {"Yes"}, {"Target is NOT an iOS app, ignore! "}},
        {"an Info.plist that is not a record", QStringLiteral("Org"),
         {{"App", kApp, "App/Info.plist"}}, {{"App/Info.plist", "( LSRequiresIPhoneOS )"}}, {},
         {"Target is NOT an iOS app, ignore! "}},
        {"an INFOPLIST_FILE naming a FIFO, which must not block the reader", QStringLiteral("Org"),
         {{"App", kApp, "fifo"}}, {}, {}, {"Target is NOT an iOS app, ignore! "}},
        {"an old-style Info.plist, an absolute setting and targets in project order", QStringLiteral("Org"),
         {{"B", kApp, "/B//Info.plist"}, {"A", kApp, "App/Info.plist"}},
         {{"B/Info.plist", "{ LSRequiresIPhoneOS = 1; }"}, {"App/Info.plist", kIosInfo}}, {"B", "A"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write(QStringLiteral("App.xcodeproj/project.pbxproj"), projectFile(c.organization, c.targets));
        for (const auto& [name, contents] : c.files) tree.write(name, contents);
        ASSERT_EQ(mkfifo(QFile::encodeName(tree.path("fifo")).constData(), 0600), 0);
        LogCapture log;
        const std::optional<ProjectSummary> summary =
            QAVPelkoUtils::parseXcodeProject(tree.path(QStringLiteral("App.xcodeproj")));
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->organizationName, c.organization);
        EXPECT_EQ(summary->toJson().contains("organization_name"), c.organization.has_value());
        EXPECT_EQ(targetNames(*summary), c.expectedTargets);
        EXPECT_EQ(log.lines().mid(1), c.expectedLog);
    }
}

TEST(ProjectReader, AProjectFileThatCannotBeReadGivesAbsent) {
    TempTree tree;
    tree.mkdir(QStringLiteral("Empty.xcodeproj"));
    tree.write(QStringLiteral("Broken.xcodeproj/project.pbxproj"), "{ objects = { a = b; ");
    tree.mkdir(QStringLiteral("Folder.xcodeproj/project.pbxproj"));
    for (const char* bundle : {"Empty.xcodeproj", "Broken.xcodeproj", "Folder.xcodeproj", "Missing.xcodeproj"})
        EXPECT_FALSE(QAVPelkoUtils::parseXcodeProject(tree.path(QString::fromLatin1(bundle))).has_value()) << bundle;
}

TEST(ProjectReader, AGraphWithMissingPiecesGivesAnEmptySummary) {
    const QByteArray files[] = {
        "{ }",
        "{ objects = { }; rootObject = P; }",
        "{ objects = { P = { isa = PBXProject; targets = ( T ); }; }; rootObject = P; }",
        "{ objects = ( ); rootObject = ( ); }",
        "( a, b )",
    };
    for (const QByteArray& file : files) {
        TempTree tree;
        tree.write(QStringLiteral("A.xcodeproj/project.pbxproj"), file);
        const std::optional<ProjectSummary> summary =
            QAVPelkoUtils::parseXcodeProject(tree.path(QStringLiteral("A.xcodeproj")));
        ASSERT_TRUE(summary.has_value()) << file.constData();
        EXPECT_TRUE(summary->targets.empty());
        EXPECT_FALSE(summary->organizationName.has_value());
    }
}

TEST(ProjectReader, RealProjectsGiveTheExpectedTargets) {
    PELKO_REQUIRE_FIXTURES();
    const struct {
        const char* bundle;
        QString organization;
        QStringList targets;
        QString loggedLine;  // one line the log must hold
    } cases[] = {
        {"xcode/news/TheNews.xcodeproj", "dk", {"TheNews", "TheNews.tvos"}, {}},
        {"xcode/pocketcasts/podcasts.xcodeproj", "Shifty Jelly", {"podcasts"},
         "Target is NOT an App: (null), ignore!"},
        {"xcode/homeassistant/HomeAssistant.xcodeproj", "Home Assistant", {"App"},
         "Target is NOT an App: com.apple.product-type.app-extension, ignore!"},
        {"xcode/gifski/Gifski.xcodeproj", "Sindre Sorhus", {}, "Target is NOT an iOS app, ignore! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        LogCapture log;
        const std::optional<ProjectSummary> summary =
            QAVPelkoUtils::parseXcodeProject(testsupport::fixturePath(QString::fromLatin1(c.bundle)));
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->organizationName, c.organization);
        EXPECT_EQ(targetNames(*summary), c.targets);
        for (const TargetSummary& t : summary->targets) {
            EXPECT_FALSE(t.productName.isEmpty());
            EXPECT_TRUE(t.info.contains("CFBundleIdentifier"));
        }
        if (!c.loggedLine.isEmpty()) {
            EXPECT_TRUE(log.lines().contains(c.loggedLine));
        }
    }
}

}  // namespace
