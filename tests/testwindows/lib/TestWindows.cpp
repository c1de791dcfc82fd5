/*
 * Counts the signals a window hears from ModelNotifier, shows the totals, and registers makers
 * that let such windows be opened by name. The signals update the public counters; Text() turns
 * these into four CSV lines, which fill the label and the saved file alike. A file is built afresh
 * from the counters, so it is current even when the label of a hidden window is not.
 */
#include "TestWindows.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "model/Session.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

TfrmRoadCheck::TfrmRoadCheck(WindowUi& ui, ModelNotifier& notifier, QWidget* owner, const QString& formName)
    : ToolWindow(formName, owner), ui_(ui) {
  // Drops the leading T: "TfrmRoadCheck" gets the object name "frmRoadCheck".
  setObjectName(formName.mid(1));
  setWindowTitle(QStringLiteral("Road Check"));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("lblCounts"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  resize(320, 80);
  connect(&notifier, &ModelNotifier::Changed, this, &TfrmRoadCheck::Changed);
  connect(&notifier, &ModelNotifier::DisplayPass, this, [this] { ++Passes; });
  connect(&notifier, &ModelNotifier::SessionCleared, this, [this] {
    ++Clears;
    Cars.clear();
  });
  FormShow();
}

void TfrmRoadCheck::Changed(const ModelChanges& changes) {
  // Only changes from a display pass count as a drain; flags and cars are gathered from every
  // change.
  if (changes.From == ModelChanges::Source::DisplayPass) ++Drains;
  Flags |= changes.Flags;
  for (int32_t car : changes.Cars) Cars.insert(car);
  if (isVisible()) FormShow();
}

bool TfrmRoadCheck::ResetCounts() {
  if (!ui_.ConfirmDefault(QStringLiteral("Reset the counts?"), false)) return false;
  Drains = Passes = 0;
  Cars.clear();
  Flags = 0;
  FormShow();
  return true;
}

QString TfrmRoadCheck::Text() const {
  QStringList numbers;
  // A car outside the session's list is left out of the numbers but still counted in Cars. QSet
  // has no fixed order, so sorting keeps the text stable; it sorts as text, "12" before "3".
  for (int32_t car : Cars)
    if (CurrentSession().LiveCompetitors.InRange(car)) numbers << CurrentSession().LiveCompetitors[car].Number;
  numbers.sort();
  return QStringLiteral("Drains,%1\r\nCars,%2\r\nFlags,%3\r\nNumbers,%4\r\n")
      .arg(Drains)
      .arg(Cars.size())
      .arg(Flags)
      .arg(numbers.join(u' '));
}

void TfrmRoadCheck::FormShow() { label_->setText(Text()); }

bool TfrmRoadCheck::SaveCsvTo(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + fileName.toStdString());
  file.write(Text().toUtf8());
  return true;
}

void RegisterTestWindows() {
  WindowFactories()[QStringLiteral("TfrmRoadCheck")] = [](WindowContext& context) {
    auto* window = new TfrmRoadCheck(context.Ui, context.Notifier, context.MainWindow, QStringLiteral("TfrmRoadCheck"));
    context.Windows.Forms[window->FormName()] = window;
  };
  NumberedWindowMakers()[QStringLiteral("Graph")] = [](WindowContext& context, int32_t, const QString&) -> ToolWindow* {
    return new TfrmRoadGraph(context.Ui, context.Notifier, context.MainWindow, QStringLiteral("TfrmRoadGraph"));
  };
}
