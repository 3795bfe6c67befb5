#include "bulletin/FtpUpload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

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
    ++pending_;
    const std::shared_ptr<FtpClient> client = client_;
    QMetaObject::invokeMethod(
        workerContext_,
        [this, client, account, localFile] {
            bool inClear = false;
            const QString why = SendOneFile(*client, account, localFile, &inClear);
            // Back on the caller's thread; `this` outlives the worker, which it joins.
            QMetaObject::invokeMethod(
                this,
                [this, localFile, why, inClear] {
                    --pending_;
                    last_ = {clock_.now(), QFileInfo(localFile).fileName(), why};
                    if (inClear && !clearPasswordTold_ && onNotice) {
                        // Once a run: it is the same every hour, and the observer can only
                        // accept it or require TLS.
                        clearPasswordTold_ = true;
                        onNotice(QStringLiteral("ftp-clear-password"),
                                 QStringLiteral("sending the upload password"),
                                 QStringLiteral("the server offers no TLS, so the password went to it "
                                                "unencrypted; TLS=Required in section FTP of the settings "
                                                "(or the upload account window) refuses such a server"));
                    }
                    if (!why.isEmpty() && onFailure)
                        onFailure(QFileInfo(localFile).fileName(), why);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FtpUpload::whenDone(std::function<void()> done)
{
    QMetaObject::invokeMethod(
        workerContext_, [this, done] { QMetaObject::invokeMethod(this, done, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}
