#include "graphs/ChartEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/ChartView.h"
#include "widgets/WindowUi.h"

namespace {

const char* const kShapes[chart::kPointerStyleCount] = {"Rectangle", "Circle", "Triangle", "Down Triangle", "Cross",
                                                        "Diagonal Cross", "Star", "Diamond", "Small Dot", "Nothing",
                                                        "Left Triangle", "Right Triangle", "Hexagon", "Visual", "Donut",
                                                        "Arrow"};

}  // namespace

ChartEditor::ChartEditor(chart::ChartModel& chart, WindowUi& ui, QWidget* parent) : QDialog(parent), chart_(chart), ui_(ui) {
  setWindowTitle(QStringLiteral("Chart Editor"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  title_ = new QLineEdit(chart.Title, this);
  form->addRow(QStringLiteral("Title"), title_);
  const chart::AxisRange shown = chart::ShownRange(chart, chart::AxisSide::Left);
  leftAuto_ = new QCheckBox(QStringLiteral("Automatic"), this);
  leftAuto_->setChecked(chart.Left.Automatic);
  leftMin_ = new QDoubleSpinBox(this);
  leftMax_ = new QDoubleSpinBox(this);
  for (QDoubleSpinBox* box : {leftMin_, leftMax_}) {
    box->setRange(-1e9, 1e9);
    box->setDecimals(3);
  }
  leftMin_->setValue(shown.Min);
  leftMax_->setValue(shown.Max);
  form->addRow(QStringLiteral("Left axis"), leftAuto_);
  form->addRow(QStringLiteral("Minimum"), leftMin_);
  form->addRow(QStringLiteral("Maximum"), leftMax_);
  layout->addLayout(form);

  list_ = new QListWidget(this);
  layout->addWidget(list_);
  auto* seriesForm = new QFormLayout;
  width_ = new QSpinBox(this);
  width_->setRange(0, 20);
  shape_ = new QComboBox(this);
  for (const char* name : kShapes) shape_->addItem(QLatin1String(name));
  size_ = new QSpinBox(this);
  size_->setRange(0, 40);
  shown_ = new QCheckBox(QStringLiteral("Shown"), this);
  seriesForm->addRow(QStringLiteral("Line width"), width_);
  seriesForm->addRow(QStringLiteral("Shape"), shape_);
  seriesForm->addRow(QStringLiteral("Size"), size_);
  seriesForm->addRow(QString(), shown_);
  layout->addLayout(seriesForm);
  auto* buttons = new QHBoxLayout;
  auto* colour = new QPushButton(QStringLiteral("Color..."), this);
  auto* up = new QPushButton(QStringLiteral("Up"), this);
  auto* down = new QPushButton(QStringLiteral("Down"), this);
  auto* remove = new QPushButton(QStringLiteral("Delete"), this);
  for (QPushButton* b : {colour, up, down, remove}) buttons->addWidget(b);
  layout->addLayout(buttons);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(box);

  connect(colour, &QPushButton::clicked, this, &ChartEditor::ChooseColour);
  connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  connect(remove, &QPushButton::clicked, this, &ChartEditor::DeleteSelected);
  connect(list_, &QListWidget::currentRowChanged, this, &ChartEditor::ShowSeries);
  auto store = [this] {
    const int row = Selected();
    if (filling_ || row < 0) return;
    chart::ChartSeries& s = chart_.Series[size_t(row)];
    s.PenWidth = width_->value();
    s.Shape = static_cast<chart::PointerStyle>(shape_->currentIndex());
    s.PointerSize = size_->value();
    s.Visible = shown_->isChecked();
  };
  connect(width_, qOverload<int>(&QSpinBox::valueChanged), this, store);
  connect(shape_, qOverload<int>(&QComboBox::currentIndexChanged), this, store);
  connect(size_, qOverload<int>(&QSpinBox::valueChanged), this, store);
  connect(shown_, &QCheckBox::toggled, this, store);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  FillList();
}

int ChartEditor::Selected() const {
  const int row = list_->currentRow();
  return row >= 0 && row < static_cast<int>(chart_.Series.size()) ? row : -1;
}

void ChartEditor::SelectSeries(int row) { list_->setCurrentRow(row); }

void ChartEditor::FillList() {
  const int keep = list_->currentRow();
  filling_ = true;
  list_->clear();
  for (const chart::ChartSeries& s : chart_.Series) list_->addItem(s.Title);
  filling_ = false;
  if (!chart_.Series.empty()) list_->setCurrentRow(std::clamp(keep, 0, static_cast<int>(chart_.Series.size()) - 1));
}

void ChartEditor::ShowSeries(int row) {
  if (row < 0 || row >= static_cast<int>(chart_.Series.size())) return;
  const chart::ChartSeries& s = chart_.Series[size_t(row)];
  filling_ = true;
  width_->setValue(s.PenWidth);
  shape_->setCurrentIndex(static_cast<int>(s.Shape));
  size_->setValue(s.PointerSize);
  shown_->setChecked(s.Visible);
  filling_ = false;
}

void ChartEditor::MoveSelected(int step) {
  const int row = Selected();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= static_cast<int>(chart_.Series.size())) return;
  std::swap(chart_.Series[size_t(row)], chart_.Series[size_t(to)]);
  FillList();
  list_->setCurrentRow(to);
}

void ChartEditor::DeleteSelected() {
  const int row = Selected();
  if (row < 0) return;
  if (!ui_.Confirm(QStringLiteral("Delete Series ") + chart_.Series[size_t(row)].Title + QLatin1Char('?'))) return;
  chart_.Series.erase(chart_.Series.begin() + row);
  FillList();
}

void ChartEditor::ChooseColour() {
  const int row = Selected();
  if (row < 0) return;
  QColor colour = chart::ToQColor(chart_.Series[size_t(row)].Color);
  if (!ui_.ChooseColor(colour)) return;
  chart_.Series[size_t(row)].Color = RGBColor(colour.red(), colour.green(), colour.blue());
}

void ChartEditor::Apply() {
  chart_.Title = title_->text();
  if (leftAuto_->isChecked())
    chart_.Left.SetAutomatic();
  else
    chart_.Left.SetMinMax(leftMin_->value(), leftMax_->value());
}
