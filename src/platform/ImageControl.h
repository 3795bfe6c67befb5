#pragma once
// An image control of the window: a widget at a fixed place showing a Bitmap at its top-left
// corner. Drawing goes through picture(), which also schedules the repaint, so what the control
// shows is always its bitmap as last drawn. A control that was never drawn on nor given a picture
// shows nothing; the first drawing makes it a white bitmap of the control's size. With autoSize
// the control takes the size of every picture it is given.

#include "platform/Canvas.h"

#include <QWidget>

class ImageControl : public QWidget {
    Q_OBJECT
public:
    ImageControl(QWidget* parent, const QString& name, const QRect& geometry, const QString& hint = {});

    // For drawing: never empty.
    Bitmap& picture();
    // As it is: empty while nothing was drawn or given.
    const Bitmap& picture() const { return picture_; }
    void setPicture(const Bitmap& bitmap);
    void setPicture(const QImage& image);
    // A JPEG or BMP file; throws std::runtime_error when it cannot be read.
    void loadFromFile(const QString& path);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    // Where the bitmap does not cover the control, an opaque control shows the face colour and a
    // transparent one whatever lies behind it.
    bool transparent() const { return transparent_; }
    void setTransparent(bool on);
    QString hint() const { return toolTip(); }
    void setHint(const QString& text) { setToolTip(text); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pictureChanged();
    Bitmap picture_;
    bool autoSize_ = false;
    bool transparent_ = false;
};
