/*
 * Edits a chart model in place through a dialog with two kinds of fields. Titles and axis ranges
 * wait in their widgets until OK calls Apply, while series edits go straight into the model. A
 * copy taken at the start lets any rejection undo both. List rows and positions in the chart's
 * series are the same numbers, so each change of order, count or colour refills the list. While
 * filling_ is set, widget signals caused by the code itself are not written back.
 */
#include "graphs/ChartEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/ChartView.h"
#include "widgets/WindowUi.h"

namespace {

// The position in this array is the PointerStyle value: the combo index is cast to the enum and
// back, so the order here must follow the enum.
const char* const kShapes[chart::kPointerStyleCount] = {
    "Rectangle", "Circle",  "Triangle",      "Down Triangle",  "Cross",   "Diagonal Cross", "Star",  "Diamond",
    "Small Dot", "Nothing", "Left Triangle", "Right Triangle", "Hexagon", "Visual",         "Donut", "Arrow"};

}  // namespace

// The copy for Revert is made before any widget exists, so it holds the chart as it was handed in.
// The chart itself is held by reference and must outlive the dialog.
ChartEditor::ChartEditor(chart::ChartModel& chart, WindowUi& ui, QWidget* parent)
    : QDialog(parent), chart_(chart), original_(chart), ui_(ui) {
  setWindowTitle(QStringLiteral("Chart Editor"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const auto edit = [this, form](const QString& label, const QString& text, const char* name) {
    auto* line = new QLineEdit(text, this);
    line->setObjectName(QLatin1String(name));
    form->addRow(label, line);
    return line;
  };
  title_ = edit(QStringLiteral("Title"), chart.Title, "edtTitle");
  subTitle_ = edit(QStringLiteral("Second line"), chart.SubTitle, "edtSubTitle");
  leftTitle_ = edit(QStringLiteral("Left axis title"), chart.Left.Title, "edtLeftTitle");
  bottomTitle_ = edit(QStringLiteral("Bottom axis title"), chart.Bottom.Title, "edtBottomTitle");
  const auto range = [this, form](chart::AxisSide side, const QString& label, QCheckBox*& automatic,
                                  QDoubleSpinBox*& min, QDoubleSpinBox*& max) {
    // The boxes start from the range now shown, so an automatic axis also offers real numbers to
    // begin from.
    const chart::AxisRange shown = chart::ShownRange(chart_, side);
    automatic = new QCheckBox(QStringLiteral("Automatic"), this);
    automatic->setChecked(chart_.Axis(side).Automatic);
    min = new QDoubleSpinBox(this);
    max = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* box : {min, max}) {
      // Range and decimals must be set before the values: a spin box limits and rounds what it is
      // given, and its default maximum is 99.99. With three decimals, 0.12345 shows as 0.123.
      box->setRange(-1e9, 1e9);
      box->setDecimals(3);
    }
    min->setValue(shown.Min);
    max->setValue(shown.Max);
    auto* row = new QHBoxLayout;
    row->addWidget(automatic);
    row->addWidget(min);
    row->addWidget(max);
    form->addRow(label, row);
  };
  range(chart::AxisSide::Left, QStringLiteral("Left axis"), leftAuto_, leftMin_, leftMax_);
  range(chart::AxisSide::Bottom, QStringLiteral("Bottom axis"), bottomAuto_, bottomMin_, bottomMax_);
  layout->addLayout(form);

  list_ = new QListWidget(this);
  layout->addWidget(list_);
  auto* seriesForm = new QFormLayout;
  seriesTitle_ = new QLineEdit(this);
  seriesTitle_->setObjectName(QStringLiteral("edtSeriesTitle"));
  seriesForm->addRow(QStringLiteral("Series title"), seriesTitle_);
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
  // One handler serves the four series widgets and writes all four values each time. Without the
  // filling_ test, ShowSeries setting the width of a newly selected series would at once write the
  // previous series' shape and size into it.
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
  // textEdited fires for typing only, not for setText. The list row is renamed in place, which
  // keeps the selection and the cursor where they are.
  connect(seriesTitle_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int row = Selected();
    if (filling_ || row < 0) return;
    chart_.Series[size_t(row)].Title = text;
    list_->item(row)->setText(text);
  });
  // The waiting titles and ranges are written before the dialog closes as accepted; closing that
  // way does not emit rejected, so Revert stays out.
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Cancel and Esc alike.
  connect(this, &QDialog::rejected, this, &ChartEditor::Revert);
  // Runs after the connections, so that selecting the first row reaches ShowSeries and fills the
  // series fields.
  FillList();
}

// The row is checked against the model as well as the list, so callers can index the series with
// any result that is not negative.
int ChartEditor::Selected() const {
  const int row = list_->currentRow();
  return row >= 0 && row < static_cast<int>(chart_.Series.size()) ? row : -1;
}

void ChartEditor::SelectSeries(int row) { list_->setCurrentRow(row); }

void ChartEditor::FillList() {
  // Read before the clear, which loses the current row.
  const int keep = list_->currentRow();
  filling_ = true;
  list_->clear();
  for (const chart::ChartSeries& s : chart_.Series) {
    QPixmap swatch(12, 12);
    swatch.fill(chart::ToQColor(s.Color));
    list_->addItem(new QListWidgetItem(QIcon(swatch), s.Title));
  }
  filling_ = false;
  // The old row is kept where it still exists: after deleting the last of three, 2 becomes 1. With
  // no selection, -1 becomes 0. An empty chart is left out because the clamp's upper bound would
  // be below its lower one.
  if (!chart_.Series.empty()) list_->setCurrentRow(std::clamp(keep, 0, static_cast<int>(chart_.Series.size()) - 1));
}

void ChartEditor::ShowSeries(int row) {
  if (row < 0 || row >= static_cast<int>(chart_.Series.size())) return;
  const chart::ChartSeries& s = chart_.Series[size_t(row)];
  // Set around the whole fill, so store runs only for the user's changes.
  filling_ = true;
  seriesTitle_->setText(s.Title);
  width_->setValue(s.PenWidth);
  shape_->setCurrentIndex(static_cast<int>(s.Shape));
  size_->setValue(s.PointerSize);
  shown_->setChecked(s.Visible);
  filling_ = false;
}

void ChartEditor::MoveSelected(int step) {
  const int row = Selected();
  const int to = row + step;
  // The row needs its own test: with nothing selected, -1 plus a step of 1 gives 0, which would
  // pass as a target.
  if (row < 0 || to < 0 || to >= static_cast<int>(chart_.Series.size())) return;
  std::swap(chart_.Series[size_t(row)], chart_.Series[size_t(to)]);
  FillList();
  // FillList selects the old row number again, which now holds the neighbour; this makes the
  // selection follow the moved series.
  list_->setCurrentRow(to);
}

void ChartEditor::DeleteSelected() {
  const int row = Selected();
  if (row < 0) return;
  // The series goes only after the user confirms. The removal is immediate, but Cancel still
  // brings it back from the copy.
  if (!ui_.Confirm(QStringLiteral("Delete Series ") + chart_.Series[size_t(row)].Title + QLatin1Char('?'))) return;
  chart_.Series.erase(chart_.Series.begin() + row);
  FillList();
}

void ChartEditor::ChooseColour() {
  const int row = Selected();
  if (row < 0) return;
  QColor colour = chart::ToQColor(chart_.Series[size_t(row)].Color);
  // The dialog gets the current colour and changes it by reference; when it is declined, the
  // series is left alone.
  if (!ui_.ChooseColor(colour)) return;
  chart_.Series[size_t(row)].Color = RGBColor(colour.red(), colour.green(), colour.blue());
  FillList();
}

// An automatic axis ignores the boxes. Fixed limits are taken only when the minimum is below the
// maximum; with 5 and 5 the axis keeps the range and mode it had.
void ChartEditor::Apply() {
  chart_.Title = title_->text();
  chart_.SubTitle = subTitle_->text();
  chart_.Left.Title = leftTitle_->text();
  chart_.Bottom.Title = bottomTitle_->text();
  const auto range = [](chart::ChartAxis& axis, const QCheckBox* automatic, const QDoubleSpinBox* min,
                        const QDoubleSpinBox* max) {
    if (automatic->isChecked())
      axis.SetAutomatic();
    else if (min->value() < max->value())
      axis.SetMinMax(min->value(), max->value());
  };
  range(chart_.Left, leftAuto_, leftMin_, leftMax_);
  range(chart_.Bottom, bottomAuto_, bottomMin_, bottomMax_);
}

// Assigns the whole model, so deleted series, order and colours come back too. The object stays
// the same one, so references to it remain valid.
void ChartEditor::Revert() { chart_ = original_; }
