#pragma once

#include <QImage>
#include <QWidget>

namespace platform::video {

// Shows the newest picture of a player, scaled to whatever geometry its owner
// gives it; black until the first picture. Main thread only.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget* parent = nullptr);

    void showPicture(const QImage& picture);
    void clear();
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace platform::video
