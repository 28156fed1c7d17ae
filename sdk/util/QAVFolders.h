#pragma once

#include <QString>

// Base folders of the SDK's data folders; one implementation per platform.
namespace qavfolders {

QString documentsFolder();  // QAVDataPath's base
QString cachesFolder();     // QAVCachePath's base
QString temporaryFolder();  // QAVTempPath's base

}  // namespace qavfolders
