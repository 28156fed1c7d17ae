#include "ProjectFile.h"

#include "PlistFile.h"
#include "QAVPelkoUtils.h"

OldStylePlistResult readProjectFile(const QString& path) {
    const std::optional<QString> xml = QAVPelkoUtils::runCommand(
        QStringLiteral("/usr/bin/plutil"),
        {QStringLiteral("-convert"), QStringLiteral("xml1"), QStringLiteral("-o"),
         QStringLiteral("-"), path});
    if (!xml) return {std::nullopt, {0, QStringLiteral("plutil printed no property list")}};
    return parsePropertyList(xml->toUtf8());
}
