#include "app/UploadLamp.h"

#include "base/DateTime.h"
#include "platform/ShapeControl.h"

#include <QLabel>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Without the scheme: the caption then ends before the lamp beside it.
const QString BulletinAddress = QStringLiteral("www.rmob.org");
const QColor LampOn(0, 255, 0), LampOff(255, 0, 0), LampFailing(255, 176, 0);
constexpr int CaptionLeft = 778;

QString HourMinute(TDateTime at)
{
    const DateTimeParts p = DecodeDateTime(at);
    return QStringLiteral("%1:%2 UTC")
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}
} // namespace

QString ShortUploadCause(const QString& why)
{
    static const QRegularExpression replyCode(
        QStringLiteral("\\s*\\(the server's last reply code: \\d+\\)$"));
    QString cause = why;
    cause.remove(replyCode);
    // "FTP connect: refused", "FTP store NAME: …": the step is in the tip.
    if (const qsizetype colon = cause.indexOf(QStringLiteral(": "));
        colon >= 0 && cause.startsWith(QLatin1String("FTP ")))
        cause = cause.mid(colon + 2);
    return cause.trimmed().isEmpty() ? why : cause.trimmed();
}

UploadLamp::UploadLamp(ShapeControl* lamp, QLabel* caption) : lamp_(lamp), caption_(caption)
{
    paint();
}

void UploadLamp::ShowSwitch(bool on)
{
    on_ = on;
    paint();
}

void UploadLamp::Upload(const UploadRecord& record)
{
    // An hour's outcomes stand together: a picture that went does not hide a report that did
    // not, and the next hour starts afresh.
    const DateTimeParts p = DecodeDateTime(record.at);
    const TDateTime hour = EncodeDateTime(p.year, p.month, p.day, p.hour);
    if (hour != hour_) {
        hour_ = hour;
        failure_ = {};
    }
    if (record.why.isEmpty())
        lastSent_ = record.at;
    else
        failure_ = record;
    paint();
}

void UploadLamp::paint()
{
    QString text = QStringLiteral("Detections uploaded to ") + BulletinAddress;
    QString tip;
    QColor colour = on_ ? LampOn : LampOff;
    if (on_ && !failure_.file.isEmpty()) {
        text = QStringLiteral("Last upload failed ") + HourMinute(failure_.at) + QStringLiteral(": ") +
               ShortUploadCause(failure_.why);
        tip = failure_.file + QStringLiteral(" not sent: ") + failure_.why;
        colour = LampFailing;
    } else if (on_ && lastSent_ > 0) {
        text =
            QStringLiteral("Last upload to ") + BulletinAddress + QStringLiteral(" ") + HourMinute(lastSent_);
    }
    lamp_->setBrushColor(colour);
    caption_->setText(text);
    caption_->setToolTip(tip);
    caption_->adjustSize();
    // A longer caption grows to the left, over the status bar's free end, never under the lamp.
    caption_->move(std::min(CaptionLeft, lamp_->x() - caption_->width()), caption_->y());
}
