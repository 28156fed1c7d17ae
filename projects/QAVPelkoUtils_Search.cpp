#include "QAVPelkoUtils.h"

#include "SearchTool.h"

namespace {

const QString kProjectPattern = QStringLiteral("*.xcodeproj");
const QString kNameQuery = QStringLiteral("kMDItemFSName=");

}  // namespace

std::optional<QStringList> QAVPelkoUtils::_findWithArguments(const QStringList& arguments) {
    const std::optional<QString> output = runCommand(searchToolPath(), arguments);
    if (!output) return std::nullopt;
    return output->split(u'\n');
}

std::optional<QStringList> QAVPelkoUtils::_findWithFileNames(const QStringList& names) {
    const QString query = kNameQuery + names.join(QStringLiteral("||") + kNameQuery);
    return _findWithArguments({query});
}

ProjectMap QAVPelkoUtils::getUserProjects() {
    const std::optional<QStringList> lines = _findWithFileNames({kProjectPattern});
    if (!lines) return {};
    return projectMapFromLines(*lines);
}

std::optional<ProjectMap> QAVPelkoUtils::getUserProjectsInFolder(const QString& folder) {
    const std::optional<QStringList> lines =
        _findWithArguments({kNameQuery + kProjectPattern, QStringLiteral("-onlyin"), folder});
    if (!lines || lines->isEmpty()) return std::nullopt;
    return projectMapFromLines(*lines);
}
