#include "ProjectsCommand.h"

#include "QAVPelkoUtils.h"
#include "SearchTool.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kProjectsUsage =
    "Usage: pelko projects [--in DIR] [--verbose]\n"
    "Prints the Xcode projects found in the home folder (or below DIR) as JSON:\n"
    "each project bundle's name mapped to its path.\n";
constexpr const char* kProjectUsage =
    "Usage: pelko project PATH.xcodeproj [--verbose]\n"
    "Prints the organisation name and the iOS application targets of an Xcode\n"
    "project as JSON.\n";

void printJson(const QJsonObject& json) {
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

int usageError(const char* usage, const char* message) {
    std::fprintf(stderr, "pelko: %s\n%s", message, usage);
    return kExitUsage;
}

struct Options {
    QString path;  // --in DIR, or the project bundle
    bool verbose = false;
    bool help = false;
    const char* error = nullptr;
};

Options parseOptions(int argc, char** argv, bool takesFolder) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--verbose") == 0 || std::strcmp(arg, "-v") == 0) {
            options.verbose = true;
        } else if (takesFolder && std::strcmp(arg, "--in") == 0) {
            if (i + 1 >= argc) options.error = "--in needs a folder";
            else options.path = QString::fromLocal8Bit(argv[++i]);
        } else if (!takesFolder && arg[0] != '-' && options.path.isEmpty()) {
            options.path = QString::fromLocal8Bit(arg);
        } else {
            options.error = "unexpected argument";
        }
    }
    return options;
}

int runProjects(const Options& options) {
    if (searchToolPath().isEmpty()) {
        std::fprintf(stderr, "pelko projects: %s is needed beside pelko or on PATH\n", kSearchToolName);
        return kExitFailure;
    }
    // The search may take a while over a large home folder; say what is going on.
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "Searching %s for Xcode projects...\n",
                     options.path.isEmpty() ? "the home folder" : qUtf8Printable(options.path));
    if (options.path.isEmpty()) {
        printJson(projectMapToJson(QAVPelkoUtils::getUserProjects()));
        return kExitOk;
    }
    const std::optional<ProjectMap> map = QAVPelkoUtils::getUserProjectsInFolder(options.path);
    if (!map) {
        std::fprintf(stderr, "pelko projects: the search gave no readable output for %s\n",
                     qUtf8Printable(options.path));
        return kExitFailure;
    }
    printJson(projectMapToJson(*map));
    return kExitOk;
}

int runProject(const Options& options) {
    const std::optional<ProjectSummary> summary = QAVPelkoUtils::parseXcodeProject(options.path);
    if (!summary) {
        std::fprintf(stderr, "pelko project: %s/project.pbxproj cannot be read as a property list\n",
                     qUtf8Printable(options.path));
        return kExitFailure;
    }
    printJson(summary->toJson());
    return kExitOk;
}

}  // namespace

int runProjectsCommand(int argc, char** argv) {
    const bool folderCommand = std::strcmp(argv[0], "projects") == 0;
    const char* usage = folderCommand ? kProjectsUsage : kProjectUsage;
    const Options options = parseOptions(argc, argv, folderCommand);
    if (options.help) {
        std::fputs(usage, stdout);
        return kExitOk;
    }
    if (options.error != nullptr) return usageError(usage, options.error);
    if (!folderCommand && options.path.isEmpty())
        return usageError(usage, "a project bundle is needed");
    // The reader's notes would crowd standard error; --verbose (or QT_LOGGING_RULES) shows them.
    if (!options.verbose) QLoggingCategory::setFilterRules(QStringLiteral("pelko.projects.info=false"));
    return folderCommand ? runProjects(options) : runProject(options);
}
