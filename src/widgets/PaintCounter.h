#pragma once

// Counts the paint events each widget receives and the pixels they cover: the way to find what
// repaints a window while nothing changes. Tests install one on a window; the application installs
// one on itself when TESKARO_PAINT_COUNT is set (a number of seconds), and writes what it counted
// to the standard error every that many seconds, the busiest widgets first.

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class QWidget;

class PaintCounter : public QObject {
  Q_OBJECT

 public:
  struct Count {
    int64_t Paints = 0;
    int64_t Pixels = 0;  // of the paint events' regions
  };

  explicit PaintCounter(QObject* parent = nullptr) : QObject(parent) {}
  // Counts the paints of target and of every widget inside it (all widgets: the application).
  void Watch(QObject* target);
  // Paints counted for the widget since the last Reset.
  Count Of(const QWidget* widget) const { return counts_.value(widget); }
  // Paints counted for every widget since the last Reset.
  Count Total() const;
  void Reset() { counts_.clear(); }
  // One line per widget that was painted: paints, pixels, class, object name and its parents' names.
  QString Report() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHash<const QWidget*, Count> counts_;
  QHash<const QWidget*, QString> names_;
};

// TESKARO_PAINT_COUNT=N: a counter on the application whose report goes to the standard error
// every N seconds.
void InstallPaintCounterFromEnvironment();
