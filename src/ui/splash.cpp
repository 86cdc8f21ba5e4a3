/*
 * Builds a frameless splash widget with no parent, sizes it to its two labels and centres it over
 * a visible window or the primary screen. The caller receives ownership.
 */
#include "ui/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace drumlo::ui {

std::unique_ptr<QWidget> makeSplash(const QWidget* over) {
    auto splash = std::make_unique<QWidget>(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setObjectName(QStringLiteral("splash"));
    splash->setWindowTitle(QStringLiteral("Programmer Loader"));
    auto* layout = new QVBoxLayout(splash.get());
    auto* title = new QLabel(QStringLiteral("Velto Programmer Loader"), splash.get());
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Reading Programmer... Please Wait"), splash.get()),
                      0, Qt::AlignCenter);
    layout->setContentsMargins(40, 30, 40, 30);
    // Sized before centring, so rect() already has the final size.
    splash->adjustSize();
    QRect area;
    if (over != nullptr && over->isVisible()) {
        area = over->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->geometry();
    }
    // Aligns the two centres. A 1920x1080 screen at 0,0 has centre 959,539 and a 400x200 splash
    // has 199,99, so the splash moves to 760,440. With no valid area it stays where Qt places it.
    if (area.isValid()) splash->move(area.center() - splash->rect().center());
    return splash;
}

}  // namespace drumlo::ui
