#include "bulletin/FtpUpload.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

bool TlsRequiredSetting(const QString& value)
{
    return value.trimmed().compare(QLatin1String("Required"), Qt::CaseInsensitive) == 0;
}

QString TlsSettingText(bool required)
{
    return required ? QStringLiteral("Required") : QStringLiteral("WhenOffered");
}

QString SendOneFile(FtpClient& ftp, const FtpAccount& account, const QString& localFile,
                    bool* passwordInClear)
{
    if (!QFileInfo::exists(localFile))
        return QStringLiteral("%1 does not exist; nothing was sent").arg(localFile);
    if (!account.isSet())
        return QStringLiteral("no upload account is set (RMOB, Upload account...); nothing was sent");
    // However the session ends, a password that went out without TLS is told.
    struct ClearWatch {
        FtpClient& ftp;
        bool* out;
        ~ClearWatch()
        {
            if (out)
                *out = *out || ftp.passwordSentInClear();
        }
    } watch{ftp, passwordInClear};
    try {
        ftp.setHost(account.Host);
        ftp.setUserName(account.UserName);
        ftp.setPassword(account.Password);
        ftp.setTlsRequired(account.TlsRequired);
        ftp.setPassive(true);
        ftp.setBinary(true);
        if (!ftp.connected())
            ftp.connect();
        if (ftp.connected()) {
            ftp.store(localFile, QFileInfo(localFile).fileName());
            ftp.disconnect();
        }
        return {};
    } catch (const FtpError& e) {
        // A session that failed half-way is closed here, so the next file starts from a fresh
        // login instead of a connection in an unknown state.
        ftp.disconnect();
        return e.text();
    } catch (const std::exception& e) {
        ftp.disconnect();
        return QString::fromUtf8(e.what());
    }
}

FtpUpload::FtpUpload(std::shared_ptr<FtpClient> client, const UtcClock& clock, QObject* parent)
    : QObject(parent), client_(std::move(client)), clock_(clock), worker_(new QThread(this)),
      workerContext_(new QObject)
{
    worker_->setObjectName(QStringLiteral("FTP upload"));
    workerContext_->moveToThread(worker_);
    worker_->start();
}

FtpUpload::~FtpUpload()
{
    client_->abandon();
    worker_->quit();
    worker_->wait();
    delete workerContext_;
    // The outcomes that reached this thread but not yet its event loop, the abandoned transfer's
    // among them, are handed on now: a failure at the end of a run is reported like any other.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void FtpUpload::send(const FtpAccount& account, const QString& localFile)
{
    if (!unsentPath_.isEmpty())
        queueUnsentBefore(account, localFile);
    queue(account, localFile);
}

void FtpUpload::queue(const FtpAccount& account, const QString& localFile)
{
    ++pending_;
    const std::shared_ptr<FtpClient> client = client_;
    QMetaObject::invokeMethod(
        workerContext_,
        [this, client, account, localFile] {
            bool inClear = false;
            const QString why = SendOneFile(*client, account, localFile, &inClear);
            // Back on the caller's thread; `this` outlives the worker, which it joins.
            QMetaObject::invokeMethod(
                this, [this, localFile, why, inClear] { outcome(localFile, why, inClear); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FtpUpload::outcome(const QString& localFile, const QString& why, bool inClear)
{
    --pending_;
    const QString name = QFileInfo(localFile).fileName();
    last_ = {clock_.now(), name, why};
    if (inClear && !clearPasswordTold_ && onNotice) {
        // Once a run: it is the same every hour, and the observer can only accept it or
        // require TLS.
        clearPasswordTold_ = true;
        onNotice(QStringLiteral("ftp-clear-password"), QStringLiteral("sending the upload password"),
                 QStringLiteral("the server offers no TLS, so the password went to it unencrypted; "
                                "TLS=Required in section FTP of the settings (or the upload account "
                                "window) refuses such a server"));
    }
    if (!why.isEmpty() && onFailure)
        onFailure(name, why);
    if (onOutcome)
        onOutcome(last_);
    if (unsentPath_.isEmpty())
        return;
    const auto kept =
        std::find_if(unsent_.begin(), unsent_.end(), [&](const Unsent& u) { return u.file == localFile; });
    if (why.isEmpty()) {
        if (kept == unsent_.end())
            return;
        if (onNotice)
            onNotice(QStringLiteral("ftp-unsent ") + name, QStringLiteral("uploading ") + name,
                     QStringLiteral("sent at last, %1 h after it first failed")
                         .arg(qRound((clock_.now() - kept->since) * 24)));
        unsent_.erase(kept);
    } else if (!QFileInfo::exists(localFile)) {
        // Nothing left to send: a later try could only fail the same way.
        if (kept != unsent_.end())
            unsent_.erase(kept);
    } else if (kept != unsent_.end()) {
        kept->queued = false;
    } else {
        unsent_.push_back({localFile, clock_.now(), false});
    }
    saveUnsent();
}

namespace {

// "MMYYYY" of a bulletin file's name ("<surname>_MMYYYYrmob.TXT", "<surname>_MMYYYY.jpg"),
// empty for any other name.
QString BulletinMonthOf(const QString& name)
{
    static const QRegularExpression form(QStringLiteral(R"(_([0-9]{6})(?:rmob\.TXT|\.jpg)$)"));
    const QRegularExpressionMatch m = form.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether sending `name` makes a kept file `keptName` needless: the same name replaces it on the
// server, and a file of the same bulletin month comes with the rest of that month, sent whole
// every hour.
bool Replaces(const QString& name, const QString& keptName)
{
    const QString month = BulletinMonthOf(name);
    return name == keptName || (!month.isEmpty() && month == BulletinMonthOf(keptName));
}

} // namespace

void FtpUpload::queueUnsentBefore(const FtpAccount& account, const QString& localFile)
{
    const QString name = QFileInfo(localFile).fileName();
    const TDateTime now = clock_.now();
    bool changed = false;
    for (auto it = unsent_.begin(); it != unsent_.end();) {
        if (Replaces(name, QFileInfo(it->file).fileName())) {
            it = unsent_.erase(it);
            changed = true;
        } else if (!it->queued && now - it->since > UnsentDays) {
            if (onNotice)
                onNotice(
                    QStringLiteral("ftp-unsent ") + QFileInfo(it->file).fileName(),
                    QStringLiteral("uploading ") + QFileInfo(it->file).fileName(),
                    QStringLiteral("given up: not sent within %1 days of its first failure").arg(UnsentDays));
            it = unsent_.erase(it);
            changed = true;
        } else {
            if (!it->queued) {
                it->queued = true;
                queue(account, it->file);
            }
            ++it;
        }
    }
    if (changed)
        saveUnsent();
}

void FtpUpload::keepUnsentIn(const QString& path)
{
    unsentPath_ = path;
    unsent_.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // One line each: the time of the first failure (days, as TDateTime), a TAB, the local file.
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        const TDateTime since = line.left(tab).toDouble(&ok);
        if (tab > 0 && ok && tab + 1 < line.size())
            unsent_.push_back({line.mid(tab + 1), since, false});
    }
}

QStringList FtpUpload::unsentFiles() const
{
    QStringList files;
    for (const Unsent& u : unsent_)
        files << u.file;
    return files;
}

void FtpUpload::saveUnsent()
{
    if (unsent_.empty()) {
        QFile::remove(unsentPath_);
        return;
    }
    QByteArray text;
    for (const Unsent& u : unsent_)
        text += QByteArray::number(u.since, 'g', 17) + '\t' + u.file.toUtf8() + '\n';
    QSaveFile f(unsentPath_);
    // Written whole or not at all; a write that fails leaves the list of the last one, and the
    // files in memory are still sent again while the program runs.
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.error() == QFileDevice::NoError)
        f.commit();
}

void FtpUpload::whenDone(std::function<void()> done)
{
    QMetaObject::invokeMethod(
        workerContext_, [this, done] { QMetaObject::invokeMethod(this, done, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}
