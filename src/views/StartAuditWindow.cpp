/*
 * Shows the lanes of a start or restart as a row of grids, with buttons and a popup menu that
 * change the order or the lane count. The engine holds the orders, the lanes and the title; the
 * grids are only a view of it. A command therefore changes the engine first and then calls
 * FormShow, which refills each grid and the title. A new lane count or font needs new grids and
 * goes through MakeLaneGrids instead, which itself ends in FormShow.
 */
#include "views/StartAuditWindow.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/Session.h"
#include "platform/IniFile.h"
#include "views/RunningOrderWindow.h"
#include "views/ViewWindowSupport.h"
#include "widgets/FormLayout.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"

StartAuditWindow::StartAuditWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("frmStartAudit"), context.MainWindow), context_(context), engine_(context.Session) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Start Audit"));
  resize(560, 420);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lanesArea_ = new QWidget(this);
  lanesLayout_ = new QHBoxLayout(lanesArea_);
  lanesLayout_->setContentsMargins(0, 0, 0, 0);
  lanesLayout_->setSpacing(5);
  layout->addWidget(lanesArea_, 1);
  auto* column = new QVBoxLayout;
  for (const auto& [name, caption] :
       {std::pair{"btnUseRunningOrder", "Running Order"}, std::pair{"btnUseFreezeOrder", "Blend Freeze Order"},
        std::pair{"btnFlipLeaders", "Flip Leader"}, std::pair{"btnFlipLanes", "Flip Lanes"}}) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    column->addWidget(button);
    // The object name is the key for Button() and for the connects below. Those use operator[],
    // which would insert a null button for a name not in this list, so the names must be changed
    // in both places.
    buttons_[button->objectName()] = button;
  }
  column->addStretch();
  layout->addLayout(column);
  connect(buttons_["btnUseRunningOrder"], &QPushButton::clicked, this, [this] { UseRunningOrder(); });
  connect(buttons_["btnUseFreezeOrder"], &QPushButton::clicked, this, [this] { UseFreezeOrder(); });
  connect(buttons_["btnFlipLeaders"], &QPushButton::clicked, this, [this] {
    engine_.FlipLeaders();
    FormShow();
  });
  connect(buttons_["btnFlipLanes"], &QPushButton::clicked, this, [this] {
    engine_.FlipLanes();
    FormShow();
  });
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  for (auto& [name, action] : AddPopupItems(
           menu_, {{"Font", "mnuSetFont", "", false, false}, {"Set Lanes", "mnuSetLanes", "", false, false}})) {
    if (name == u"mnuSetFont") connect(action, &QAction::triggered, this, [this] { SetFont(); });
    if (name == u"mnuSetLanes") connect(action, &QAction::triggered, this, [this] { SetLanes(); });
  }
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { menu_.popup(mapToGlobal(at)); });
  engine_.FreezeLanes.resize(2);
  // This already fills the grids, and its FormShow replaces the title set above with the engine's
  // caption.
  MakeLaneGrids();
}

StartAuditWindow::~StartAuditWindow() = default;

QPushButton* StartAuditWindow::Button(const QString& name) const {
  const auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

void StartAuditWindow::MakeLaneGrids() {
  // The grids are made again for the lane count; a second creation replaces the first set.
  for (StringGrid* grid : grids_) delete grid;
  // The old pointers must go before the new grids are added, since a grid's index in this vector
  // is its lane number.
  grids_.clear();
  while (lanesLayout_->count() > 0) delete lanesLayout_->takeAt(lanesLayout_->count() - 1);
  // Row height and column widths are measured from the window's own font, so a new font has to be
  // set on the window before this runs.
  const QFontMetrics metrics(font());
  for (int lane = 0; lane < engine_.LaneCount(); ++lane) {
    auto* grid = new StringGrid(lanesArea_);
    grid->setObjectName(QStringLiteral("sgdLane%1").arg(lane + 1));
    grid->SetColCount(StartAuditEngine::kColumns);
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    grid->SetFont(font());
    grid->SetDefaultRowHeight(metrics.height() + 5);
    // One sample of the widest expected text for each column. The loop below reads one entry per
    // engine column, so a column added to kColumns needs a sample here too.
    const char* samples[] = {"XX", "XXX", "XXX", "0:00:00.0000", "00.0000"};
    int total = 0;
    for (int c = 0; c < StartAuditEngine::kColumns; ++c) {
      const int width = metrics.horizontalAdvance(QString::fromLatin1(samples[c])) + 5;
      grid->SetColWidths(c, width);
      total += width;
    }
    grid->setFixedWidth(total + 10);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is mapped through the viewport and not the grid, because a scroll area reports
    // it in viewport coordinates.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { menu_.popup(grid->viewport()->mapToGlobal(at)); });
    grid->SetOnDrawCell([grid](int col, int row, const QRect&, GridDrawState state, CellLook& look) {
      if (state.fixed) return;
      look.alignment = Qt::AlignRight | Qt::AlignTop;
      // Worked out at each paint from the grid's current table, so no mark has to be stored or
      // cleared when the lanes change. The colour keeps red in its low byte: 0x0000FF is red, with
      // white text on it.
      if (StartAuditEngine::OutOfPlace(grid->Table(), col, row)) {
        look.background = 0x0000FF;
        look.fontColor = 0xFFFFFF;
      }
    });
    lanesLayout_->addWidget(grid);
    grids_.push_back(grid);
  }
  lanesLayout_->addStretch();
  FormShow();
}

void StartAuditWindow::FormShow() {
  for (size_t lane = 0; lane < grids_.size(); ++lane) {
    // The engine writes straight into the grid's table, behind the grid's back, so the grid is
    // told of the changes and repainted afterwards.
    engine_.FillLane(static_cast<int>(lane), grids_[lane]->Table());
    ShowTableChanges(*grids_[lane]);
    grids_[lane]->Invalidate();
  }
  setWindowTitle(engine_.Caption);
}

void StartAuditWindow::Refresh() {
  engine_.Restart();
  FormShow();
}

void StartAuditWindow::RestartOrder(const TRunningOrderArray& order) {
  engine_.RestartOrder(order);
  FormShow();
}

void StartAuditWindow::UseRunningOrder() {
  // Without a registered running order window, or with a peer of another class, the cast gives
  // null and the lanes stay as they are.
  if (auto* order = dynamic_cast<RunningOrderWindow*>(context_.Windows.Find<RunningOrderPeer>()))
    RestartOrder(order->Engine().LiveOrder);
}

void StartAuditWindow::UseFreezeOrder() {
  // With no time elapsed in the live session there is no running order to restart from, so the
  // lanes come from the starting grid.
  if (!(context_.Session.LiveSessionInfo.ElapsedTime > 0)) {
    engine_.StartingGrid();
    FormShow();
    return;
  }
  // Set even when no running order window is found below; FormShow then puts it into the title.
  // Unlike UseRunningOrder, this takes the working order and not the live one.
  engine_.Caption = QStringLiteral("ReStart Audit");
  if (auto* order = dynamic_cast<RunningOrderWindow*>(context_.Windows.Find<RunningOrderPeer>()))
    engine_.RestartOrder(order->Engine().WorkingOrder);
  FormShow();
}

void StartAuditWindow::SetLanes() {
  QString answer = QString::number(engine_.LaneCount());
  // The box starts with the present count and puts the user's text into answer; a cancel leaves
  // the lanes and grids alone.
  if (!context_.Ui.InputBox(QStringLiteral("Set Number of Lanes for Start/Restart"),
                            QStringLiteral("Number of Lanes for Start/Restart"), answer))
    return;
  // The engine takes the new count first, because MakeLaneGrids asks it how many grids to make.
  engine_.SetLaneCount(StartAuditEngine::LaneCountFrom(answer));
  MakeLaneGrids();
}

void StartAuditWindow::SetFont() {
  QFont chosen = grids_.empty() ? font() : grids_.front()->font();
  if (!context_.Ui.ChooseFont(chosen)) return;
  setFont(chosen);
  MakeLaneGrids();
}

// Returns false without touching the file when there are no grids, and throws when the file cannot
// be opened, so a caller has to expect both.
bool StartAuditWindow::SaveCsvTo(const QString& fileName) {
  // One block per lane, one after the other.
  if (grids_.empty()) return false;
  QString text;
  for (StringGrid* grid : grids_) text += GridClipboardText(*grid, false, QStringLiteral(",")) + QStringLiteral("\r\n");
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + fileName.toStdString());
  file.write(text.toUtf8());
  return true;
}

void StartAuditWindow::LoadSettings(IniFile& ini) {
  const QString section = objectName();
  const int lanes = ini.ReadInteger(section, QStringLiteral("RaceStartLanes"), 2);
  // Rebuilding deletes each grid and leaves references from LaneGrid() dangling, so it is done
  // only when the count really differs.
  if (lanes != engine_.LaneCount()) {
    engine_.SetLaneCount(lanes);
    MakeLaneGrids();
  }
  LoadCommonKeys(ini, this, &menu_);
}

void StartAuditWindow::SaveSettings(IniFile& ini) { SaveCommonKeys(ini, this, &menu_, false); }
