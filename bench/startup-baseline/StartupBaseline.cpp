// The floor the application's start-up is measured against (scripts/measure-startup): a bare main
// window with a table, shown, and closed once the event loop has nothing left to do.

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application's own style, so both pay for the same one.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QMainWindow window;
  auto* table = new QTableWidget(20, 10, &window);
  window.setCentralWidget(table);
  window.resize(1024, 768);
  window.show();
  // A zero timer runs once the events the show posted are handled.
  QTimer::singleShot(0, &window, &QMainWindow::close);
  return QApplication::exec();
}
