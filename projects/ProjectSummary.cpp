#include "ProjectSummary.h"

#include "PlistJson.h"

#include <QJsonArray>

QJsonObject TargetSummary::toJson() const {
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("productName"), productName},
        {QStringLiteral("info"), plistToJson(info)},
    };
}

QJsonObject ProjectSummary::toJson() const {
    QJsonArray list;
    for (const TargetSummary& target : targets) list.append(target.toJson());
    QJsonObject json{{QStringLiteral("targets"), list}};
    if (organizationName) json.insert(QStringLiteral("organization_name"), *organizationName);
    return json;
}
