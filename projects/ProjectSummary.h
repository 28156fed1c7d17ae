#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

// One iOS application target of a project: exactly "name", "productName" and "info".
// A target that lacks "name" or "productName" gets an empty text there.
struct TargetSummary {
    QString name;
    QString productName;
    QVariantMap info;  // the target's whole Info.plist

    QJsonObject toJson() const;
    bool operator==(const TargetSummary&) const = default;
};

// A project's organisation name ("organization_name", only when the project has one)
// and its iOS application targets ("targets", in the project's order, always present).
struct ProjectSummary {
    std::optional<QString> organizationName;
    std::vector<TargetSummary> targets;

    QJsonObject toJson() const;
};
