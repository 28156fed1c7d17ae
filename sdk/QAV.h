#pragma once

#include "QAVError.h"

#include <QString>
#include <QVariant>

#include <optional>

// The SDK's facade: what a host application calls. Class operations only.
// Thread safety: handleCrashWithKey on the main thread at launch (its request manager
// sweeps from that thread's event loop); the other operations from any thread.
class QAV {
public:
    QAV() = delete;

    // Stores the application key, sends the launch report, installs the exception hook
    // and brings up the request manager, whose sweep of saved requests runs 1 s later.
    // The manager, made by this or any other call, is shut down as by shutdown() when the
    // application object is destroyed and at exit().
    static void handleCrashWithKey(const QString& key);
    // Stops the request manager's sweeps and transfers (those still running after 1 s
    // are cancelled and stay saved for the next start). Main thread; later reports are
    // saved but not sent.
    static void shutdown();

    // Custom pairs travel with later crash reports. A null key is ignored; a null value
    // is stored as the empty text. Values must be JSON-encodable (text, number,
    // boolean, list, map); any other value is stored as its text form.
    static void setCustomizeValue(const QVariant& value, const QString& key);
    static void removeCustomizeValueForKey(const QString& key);
    static void removeCustomizeValue();

    // The update check: without a token the App Store lookup service, with one (an
    // empty one too) the maker's version service. No callback: nothing is sent.
    static void checkForUpdate(QAVCallback callback, const std::optional<QString>& token);
    static void checkForUpdateInAppStore(QAVCallback callback);
    // Always the maker's version service; an absent token counts as the empty one.
    static void checkForUpdateInQAV(QAVCallback callback, const std::optional<QString>& token);
};
