#include "ConsoleSession.h"

#include "ConsoleSettings.h"
#include "DeviceAccess.h"
#include "DeviceChangeInfo.h"
#include "PresentedLineBatch.h"
#include "ProcessListSettings.h"
#include "QAVUSBLoger.h"
#include "SdkStartup.h"
#include "SyslogReader.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// The stream of a record that names no device of its own; made once, not per record.
const StreamDevice kNoDevice;

}  // namespace

ConsoleSession::ConsoleSession(QObject* parent) : QObject(parent) {
    connect(&kept_, &KeptLog::hiddenChanged, this, &ConsoleSession::hiddenChanged);
}

ConsoleSession::~ConsoleSession() {
    logger_.reset();
    for (const auto& observer : observers_)
        NotificationCenter::defaultCenter().removeObserver(observer);
}

void ConsoleSession::launch(const LaunchOptions& launch) {
    PELKO_CHECK_SEQUENCE(sequence_);
    if (launch.startSdk) startSdk();
    readSettings();
    if (launch.showDate) options_.showDate = *launch.showDate;
    if (launch.showDeviceName) options_.showDeviceName = *launch.showDeviceName;
    fillLists();
    setFilter(launch.filter);
    observeNotifications();
    noDeviceHintMs_ = launch.noDeviceHintMs;
    createCapture(launch.deviceAccess ? launch.deviceAccess() : nullptr, false);
    if (launch.streamTap) logger_->service().setStreamTap(launch.streamTap);
    if (launch.startCapture) startCapture();
}

void ConsoleSession::readSettings() {
    QSettings settings = ConsoleSettings::userSettings();
    options_.showDate = !ConsoleSettings::readBool(settings, ConsoleSettings::kHideDate, false);
    options_.showDeviceName = ConsoleSettings::readBool(settings, ConsoleSettings::kShowDeviceName, false);
}

// The block list goes to the filter stage, not to presentation, so a filter can show
// those lines again; with the filter's quiet mode on, what shows is the same.
void ConsoleSession::fillLists() {
    QSettings settings = ConsoleSettings::userSettings();
    options_.setLightProcesses(ProcessListSettings::lightProcesses(settings));
    options_.setBlockProcesses({});
    filter_.setBlockedProcesses(ProcessListSettings::blockProcesses(settings));
}

void ConsoleSession::setFilter(LogFilter filter) {
    filter_.setFilter(std::move(filter));
    Q_EMIT hiddenChanged(0);
}

void ConsoleSession::observeNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(deviceLogNotificationName(), nullptr,
                                            [this](const Notification& n) {
                                                const auto* info = n.info<LogInfo>();
                                                if (info == nullptr) return;
                                                const SyslogStream* s = SyslogReader::currentStream();
                                                if (s == nullptr || s->udid.isEmpty()) present(*info, kNoDevice);
                                                else present(*info, {s->udid, s->deviceName, s->productType, s->productVersion});
                                            }));
    observers_.push_back(center.addObserver(
        QString::fromUtf16(kDeviceChangeNotification), nullptr, [this](const Notification& n) {
            if (const auto* info = n.info<DeviceChangeInfo>())
                applyDeviceChange(info->connect() != 0, static_cast<int32_t>(info->count()),
                                  info->udid());
        }));
}

void ConsoleSession::createCapture(std::unique_ptr<DeviceAccess> access, bool start) {
    setLogger(std::make_unique<QAVUSBLoger>(std::move(access)));
    connect(logger_.get(), &QAVUSBLoger::statusNote, this, &ConsoleSession::captureNoteArrived);
    if (start) startCapture();
}

void ConsoleSession::startCapture() {
    logger_->start();
    // Bound to the capture object, so the check goes with it.
    QTimer::singleShot(noDeviceHintMs_, logger_.get(), [this] { hintIfNoDevice(); });
}

void ConsoleSession::captureNoteArrived(const QString& text) {
    // The access layer's notes are marked for translation where they are written.
    const QString shown = QCoreApplication::translate("DeviceAccess", text.toUtf8().constData());
    note(shown);
    Q_EMIT captureNote(shown);
}

void ConsoleSession::hintIfNoDevice() {
    // Without a muxer its own note has said so already.
    if (logger_->service().count() > 0 || !logger_->service().listening()) return;
    captureNoteArrived(Presentation::noDeviceHintText());
}

void ConsoleSession::setLogger(std::unique_ptr<QAVUSBLoger> logger) { logger_ = std::move(logger); }

void ConsoleSession::present(const LogInfo& info, const StreamDevice& device) {
    PELKO_CHECK_SEQUENCE(sequence_);
    if (!device.udid.isEmpty()) noteDevice(device);
    if (prepared_ && presentPrepared(info, device)) return;
    // A record the filter hides goes no further, unpresented; unless it is kept, so that
    // another filter can bring it back.
    if (!keepsLines_ && filter_.refusesUnpresented(info, device)) {
        Q_EMIT hiddenChanged(filter_.hidden());
        return;
    }
    if (std::optional<PresentedLine> line = Presentation::presentBorrowing(info, options_))
        deliver(*line, device);
}

bool ConsoleSession::presentPrepared(const LogInfo& info, const StreamDevice& device) {
    if (nextPrepared_ == prepared_->size()) return false;
    const std::size_t index = nextPrepared_;
    // Written on another thread: what comes next is fetched ahead.
    constexpr std::size_t kAhead = 16;
    if (index + kAhead < prepared_->size()) __builtin_prefetch(&prepared_->entry(index + kAhead));
    const PresentedLineBatch::Entry& entry = prepared_->entry(index);
    if (entry.body != info.body()) return false;
    ++nextPrepared_;
    // The separator, and a line that is kept, go the usual way with the judgement.
    if (keepsLines_ || entry.kind == PresentedLineBatch::Kind::Separator) {
        filter_.takeJudgement(entry.judged);
        return false;
    }
    if (filter_.refusesJudged(entry.judged, device)) {
        Q_EMIT hiddenChanged(filter_.hidden());
        return true;
    }
    if (entry.kind == PresentedLineBatch::Kind::Nothing) return true;
    std::optional<PresentedLine> line;  // for a sink that takes nothing prepared
    for (const auto& sink : sinks_) {
        if (sink->writePrepared(*prepared_, index)) continue;
        if (!line) line = Presentation::presentBorrowing(info, options_);
        if (line) sink->write(*line);
    }
    return true;
}

void ConsoleSession::noteDevice(const StreamDevice& device) {
    if (!devices_.isEmpty() && devices_.back().udid == device.udid) return;  // the usual case
    for (const StreamDevice& d : devices_)
        if (d.udid == device.udid) return;
    devices_.append(device);
    Q_EMIT devicesChanged();
}

void ConsoleSession::note(const QString& text) {
    PELKO_CHECK_SEQUENCE(sequence_);
    deliver(Presentation::note(text));
}

void ConsoleSession::deliver(const PresentedLine& line, const StreamDevice& device) {
    if (keepsLines_) {
        if (line.kind() == PresentedLine::Kind::Note) kept_.keepNote(line.toString().chopped(1));
        else kept_.keepRecord(line.info(), device, line.kind() == PresentedLine::Kind::Separator);
        if (kept_.holding()) return;  // the re-feed writes it in its turn
    }
    if (!filter_.accept(line, device)) {
        Q_EMIT hiddenChanged(filter_.hidden());
        return;
    }
    for (const auto& sink : sinks_) sink->write(line);
}

void ConsoleSession::setStatus(const QString& text) {
    PELKO_CHECK_SEQUENCE(sequence_);
    for (const auto& sink : sinks_) sink->setStatus(text);
}

void ConsoleSession::applyDeviceChange(bool connect, int32_t count, const QString& udid) {
    if (!connect && devices_.removeIf([&](const StreamDevice& d) { return d.udid == udid; }) > 0)
        Q_EMIT devicesChanged();
    const Presentation::DeviceChangeText change = Presentation::deviceChange(connect, count, udid);
    setStatus(change.status);
    note(change.note);
}

void ConsoleSession::clear() {
    PELKO_CHECK_SEQUENCE(sequence_);
    kept_.clear();
    for (const auto& sink : sinks_) sink->clear();
}

void ConsoleSession::flush() {
    PELKO_CHECK_SEQUENCE(sequence_);
    prepared_ = nullptr;
    for (const auto& sink : sinks_) sink->flush();
}

void ConsoleSession::setKeepsLines(bool keep) {
    keepsLines_ = keep;
    if (!keep) kept_.clear();
}

// Kept records are presented again, so changed lists show on them too.
void ConsoleSession::writeKept(LogSink* only, const LogInfo* record, const QString* note) {
    std::optional<PresentedLine> line = record ? Presentation::presentBorrowing(*record, options_)
                                               : Presentation::note(*note);
    if (!line) return;
    if (only) only->write(*line);
    else for (const auto& sink : sinks_) sink->write(*line);
}

void ConsoleSession::refeed(LogSink& sink) {
    PELKO_CHECK_SEQUENCE(sequence_);
    sink.reset();
    kept_.refeed(
        filter_.filter(),
        [this, &sink](const LogInfo* record, const QString* note) { writeKept(&sink, record, note); },
        [this](const LogInfo* record, const QString* note) { writeKept(nullptr, record, note); },
        [this](const LogFilterPass& pass) {
            filter_.adopt(pass);
            flush();
            Q_EMIT refed();
        });
}
