/*
 * Builds a window around one grid and refills that grid each time FormShow runs. The session's
 * displayed competitors become plain rows, are filtered and sorted, and then go either to the
 * grid's table or to the CSV text, so both show the same cars in the same order. The rows are
 * rebuilt for each use; the CSV title is kept here and travels through the settings.
 */
#include "sample/TfrmSample.h"

#include <QFile>
#include <QVBoxLayout>
#include <stdexcept>

#include "model/Session.h"
#include "platform/IniFile.h"
#include "sample/core/SampleRows.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// The display pass's table of the window's session, read while the window draws and not kept.
std::vector<SampleCar> ShownRows(const Session& session) {
  std::vector<SampleCar> cars;
  for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i)
    cars.push_back({session.DisplayCompetitors[i].Number, session.DisplayCompetitors[i].Laps});
  return SampleRows(std::move(cars));
}

}  // namespace

TfrmSample::TfrmSample(WindowContext& context) : ToolWindow(QStringLiteral("TfrmSample"), context.MainWindow) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Sample"));
  resize(240, 320);
  grid_ = new StringGrid(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  FormShow();
}

void TfrmSample::FormShow() {
  FillSampleTable(ShownRows(WindowSession()), grid_->Table());
  // The table is filled first; the grid is told once, when all rows stand.
  grid_->TableChanged();
}

bool TfrmSample::SaveCsvTo(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + fileName.toStdString());
  file.write(SampleCsv(title_, ShownRows(WindowSession())).toUtf8());
  return true;
}

void TfrmSample::LoadSettings(IniFile& ini) {
  // Passing title_ as the default keeps the current title when the key is absent.
  LoadCommonKeys(ini, grid_, nullptr,
                 [this, &ini] { title_ = ini.ReadString(objectName(), QStringLiteral("Title"), title_); });
}

void TfrmSample::SaveSettings(IniFile& ini) {
  SaveCommonKeys(ini, grid_, nullptr, false);
  ini.WriteString(objectName(), QStringLiteral("Title"), title_);
}
