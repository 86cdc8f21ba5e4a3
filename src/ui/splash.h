#pragma once
// The splash shown while the programmer is read: at start-up before the
// main window exists, and over the main window when "Read" runs again.

#include <memory>

class QWidget;

namespace drumlo::ui {

// "Reading Programmer... Please Wait" under the title, centred on `over`
// (the primary screen when null). Not shown yet.
std::unique_ptr<QWidget> makeSplash(const QWidget* over = nullptr);

}  // namespace drumlo::ui
