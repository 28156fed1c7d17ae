#include "QAVPelkoUtils.h"

#include "BoolValue.h"
#include "PlistFile.h"
#include "ProjectFile.h"
#include "ProjectsLog.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace {

const QString kApplicationType = QStringLiteral("com.apple.product-type.application");

// The platform's path joining: one slash between the parts, repeated slashes folded
// and a trailing one dropped.
QString appendPathComponent(const QString& base, const QString& component) {
    QString joined = base.isEmpty() ? component : base + u'/' + component;
    static const QRegularExpression repeatedSlashes(QStringLiteral("/{2,}"));
    joined.replace(repeatedSlashes, QStringLiteral("/"));
    if (joined.size() > 1 && joined.endsWith(u'/')) joined.chop(1);
    return joined;
}

QString deletingLastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0) return {};
    if (slash == 0) return QStringLiteral("/");
    return trimmed.left(slash);
}

// Reads of an absent or mistyped value give an absent value, as messages to nil do.
QVariantMap record(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList list(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

std::optional<QString> text(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

QString describe(const QVariant& value) {
    return text(value).value_or(QStringLiteral("(null)"));
}

// The Info.plist of a target: the first build configuration's INFOPLIST_FILE, taken as
// written, below the folder that holds the project bundle.
QVariantMap targetInfo(const QVariantMap& objects, const QVariantMap& target,
                       const QString& projectFolder) {
    const QVariantMap configurationList =
        record(objects.value(target.value(QStringLiteral("buildConfigurationList")).toString()));
    const QVariantList configurations =
        list(configurationList.value(QStringLiteral("buildConfigurations")));
    if (configurations.isEmpty()) return {};
    const QVariantMap configuration = record(objects.value(configurations.first().toString()));
    const std::optional<QString> infoFile = text(
        record(configuration.value(QStringLiteral("buildSettings"))).value(QStringLiteral("INFOPLIST_FILE")));
    if (!infoFile || infoFile->isEmpty()) return {};
    return readPropertyListRecord(appendPathComponent(projectFolder, *infoFile));
}

}  // namespace

std::optional<ProjectSummary> QAVPelkoUtils::parseXcodeProject(const QString& projectPath) {
    const QString projectFile = appendPathComponent(projectPath, QStringLiteral("project.pbxproj"));
    qCInfo(lcProjects).noquote() << QStringLiteral("Will parse: %1").arg(projectFile);
    const OldStylePlistResult parsed = readProjectFile(projectFile);
    if (!parsed.value) return std::nullopt;

    const QVariantMap top = record(*parsed.value);
    const QVariantMap objects = record(top.value(QStringLiteral("objects")));
    const QVariantMap project = record(objects.value(top.value(QStringLiteral("rootObject")).toString()));

    ProjectSummary summary;
    summary.organizationName =
        text(record(project.value(QStringLiteral("attributes"))).value(QStringLiteral("ORGANIZATIONNAME")));

    const QString projectFolder = deletingLastPathComponent(projectPath);
    for (const QVariant& targetId : list(project.value(QStringLiteral("targets")))) {
        const QVariantMap target = record(objects.value(targetId.toString()));
        const QVariant productType = target.value(QStringLiteral("productType"));
        if (text(productType) != kApplicationType) {
            qCInfo(lcProjects).noquote()
                << QStringLiteral("Target is NOT an App: %1, ignore!").arg(describe(productType));
            continue;
        }
        QVariantMap info = targetInfo(objects, target, projectFolder);
        if (!boolValue(info.value(QStringLiteral("LSRequiresIPhoneOS")))) {
            qCInfo(lcProjects).noquote() << QStringLiteral("Target is NOT an iOS app, ignore! ");
            continue;
        }
        summary.targets.push_back({text(target.value(QStringLiteral("name"))).value_or(QString()),
                                   text(target.value(QStringLiteral("productName"))).value_or(QString()),
                                   std::move(info)});
    }
    return summary;
}
