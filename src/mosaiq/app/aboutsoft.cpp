/*
 * Shows a frameless window with a picture above a strip of two labels and an animation, and
 * controls how it closes. A show event from the program centres the window, makes it opaque and
 * starts the animation. CloseSplash raises FClosing around close(), and closeEvent refuses while
 * that flag is down; otherwise it fades the window and stops the animation before it accepts.
 */
#include "mosaiq/app/aboutsoft.h"

#include "mosaiq/app/frameanimation.h"
#include "mosaiq/app/screencentre.h"
#include "mosaiq/app/windowalpha.h"
#include "mosaiq/texts/brandingfile.h"
#include "mosaiq/texts/texttable.h"
#include "mosaiq/texts/charsetfont.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace mosaiq {

namespace {

constexpr int StripHeight = 34;
constexpr int SearchStopFrame = 15;
constexpr int SearchFrameMs = 80;

} // namespace

TAboutsoft::TAboutsoft(const TTextTable& texts, const QImage& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Image1(new QLabel(this)),
      NoticeLabel(new QLabel(this)), InfoLabel(new QLabel(this)),
      SearchAnimation(new TFrameAnimation(SearchStopFrame, SearchFrameMs, PaintSearchFrame, this)) {
    setFixedSize(TBrandingFile::PictureWidth, TBrandingFile::PictureHeight + StripHeight);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));

    Image1->setFixedSize(TBrandingFile::PictureWidth, TBrandingFile::PictureHeight);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(picture));
    // The strip's margins take 2 pixels above and below, so 34 - 4 = 30 is the height left.
    SearchAnimation->setFixedSize(44, StripHeight - 4);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(6, 2, 10, 2);
    strip->addWidget(SearchAnimation);
    strip->addWidget(NoticeLabel, 1);
    strip->addWidget(InfoLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1);
    layout->addLayout(strip);

    // Layered from the start, so that the fade needs no change of window kind.
    SetWindowAlpha(*this, 255);
    FormCreate(texts);
}

void TAboutsoft::FormCreate(const TTextTable& texts) {
    setFont(FontWithCharset(font(), texts.Charset()));
    NoticeLabel->setText(texts.Text(TTextTable::SplashNotice));
    InfoLabel->setText(texts.Text(TTextTable::SplashInfo));
}

void TAboutsoft::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window, and must not centre it again.
    if (!event->spontaneous())
        FormShow();
}

void TAboutsoft::FormShow() {
    MoveToScreenCentre(*this);
    SetOpacity(255);
    SearchAnimation->SetActive(true);
}

void TAboutsoft::CloseSplash() {
    FClosing = true;
    close();
    // Lowered again at once, so that after a later show other closes are still refused.
    FClosing = false;
}

void TAboutsoft::closeEvent(QCloseEvent* event) {
    if (!FClosing) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TAboutsoft::FormClose() {
    // The last step is 255 - 31 * 8 = 7; the next value, -1, ends the loop before it is applied.
    for (int alpha = 255; alpha > 0; alpha -= FadeOutStep)
        SetOpacity(alpha);
    SearchAnimation->SetActive(false);
}

void TAboutsoft::SetOpacity(int alpha) {
    SetWindowAlpha(*this, alpha);
    emit OpacityChanged(alpha);
}

} // namespace mosaiq
