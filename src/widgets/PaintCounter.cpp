/*
 * Gathers paint statistics through a Qt event filter. Watch installs the filter, eventFilter adds
 * up events and pixels per widget, and Total and Report read those sums. When the environment
 * variable holds a positive number, a timer prints the figures and then resets them.
 */
#include "widgets/PaintCounter.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Gives the class, then the widget's own name after '#', then each named ancestor after '<',
// nearest first, as in "QLabel#flag<panel<main". Ancestors without a name are left out.
QString WidgetPath(const QWidget* widget) {
  QString path = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) path += u'#' + widget->objectName();
  for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
    if (!parent->objectName().isEmpty()) path += u'<' + parent->objectName();
  return path;
}

}  // namespace

void PaintCounter::Watch(QObject* target) {
  target->installEventFilter(this);
  // A filter on the application sees the events of its widgets already; filtering the children as
  // well would count their paints twice.
  if (target == qApp) return;
  // Covers the widgets that exist now; children added later are not counted unless Watch is called
  // again.
  for (QWidget* child : target->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched->isWidgetType()) {
    const auto* widget = static_cast<const QWidget*>(watched);
    Count& count = counts_[widget];
    ++count.Paints;
    // The rectangles of a region do not overlap, so their areas can be summed: 100 x 20 and 10 x
    // 10 make 2100 pixels.
    for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
      count.Pixels += int64_t(rect.width()) * rect.height();
    // The path is taken while the widget is alive, since Report may run after it is gone and uses
    // the pointer only as a key.
    if (!names_.contains(widget)) names_.insert(widget, WidgetPath(widget));
  }
  // Returning false lets the event go on to the widget, so counting does not stop the painting.
  return false;
}

PaintCounter::Count PaintCounter::Total() const {
  Count total;
  for (const Count& count : counts_) {
    total.Paints += count.Paints;
    total.Pixels += count.Pixels;
  }
  return total;
}

QString PaintCounter::Report() const {
  std::vector<std::pair<const QWidget*, Count>> rows(counts_.keyValueBegin(), counts_.keyValueEnd());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.Pixels > b.second.Pixels; });
  QString text;
  for (const auto& [widget, count] : rows)
    text += QString::number(count.Paints) + u' ' + QString::number(count.Pixels) + u' ' + names_.value(widget) + u'\n';
  return text;
}

void InstallPaintCounterFromEnvironment() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("TESKARO_PAINT_COUNT", &ok);
  if (!ok || seconds <= 0 || !qApp) return;
  auto* counter = new PaintCounter(qApp);
  counter->Watch(qApp);
  auto* timer = new QTimer(counter);
  QObject::connect(timer, &QTimer::timeout, counter, [counter, seconds] {
    const PaintCounter::Count total = counter->Total();
    std::fprintf(stderr, "paints in %d s: %lld, %lld pixels\n%s", seconds, static_cast<long long>(total.Paints),
                 static_cast<long long>(total.Pixels), counter->Report().toLocal8Bit().constData());
    std::fflush(stderr);
    // Each report therefore covers just the interval since the one before.
    counter->Reset();
  });
  timer->start(seconds * 1000);
}
