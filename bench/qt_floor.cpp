// The floor of the start-up benchmark: a minimal Qt widget program with a
// main window and a three-column grid, shown, then ended at once.

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* grid = new QTableWidget(8, 3, &window);
    grid->setHorizontalHeaderLabels({"Description", "Filename", "Device"});
    window.setCentralWidget(grid);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
