/*
 * Paints the legend from the state of the main track map, which it asks for through a callback at
 * each redraw, so the map may come and go. The timer, a resize and FormShow all lead to
 * UpdateDisplay, which lays the items out for the current size, paints them into an image and
 * hands that to a label filling the window. Whether there is a border is not stored in a field but
 * read from the frameless window flag, also when settings are saved.
 */
#include "trackmap/TfrmLegend.h"

#include <QLabel>
#include <QMouseEvent>

#include "platform/IniFile.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/core/MapCanvas.h"

TfrmLegend::TfrmLegend(std::function<TfrmCarTracker*()> mainMap, QWidget* owner)
    : ToolWindow(QStringLiteral("frmLegend"), owner), mainMap_(std::move(mainMap)) {
  setObjectName(QStringLiteral("frmLegend"));
  setWindowTitle(QStringLiteral("Legend"));
  SetDockable(false);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  imgLegend_ = new QLabel(this);
  imgLegend_->setObjectName(QStringLiteral("imgLegend"));
  imgLegend_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The label covers the whole window, so mouse events are let through it to reach
  // mouseDoubleClickEvent.
  imgLegend_->setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(635, 337);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TfrmLegend::UpdateDisplay);
  timer_.start();
}

void TfrmLegend::UpdateDisplay() {
  TfrmCarTracker* map = mainMap_ ? mainMap_() : nullptr;
  if (!map || !isVisible()) return;
  const TrackMapState& state = map->State();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(state.BGColor));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(state.CarFont.Font);
  const QSize client = size();
  if (client.isEmpty()) return;
  items_ = LayoutLegend(state, client);
  image_ = QImage(client, QImage::Format_ARGB32_Premultiplied);
  PaintLegend(image_, state, items_);
  imgLegend_->setGeometry(0, 0, client.width(), client.height());
  imgLegend_->setPixmap(QPixmap::fromImage(image_));
}

void TfrmLegend::imgLegendDblClick() {
  const QSize client = size();
  // Read before the flag changes, because setWindowFlag hides the window.
  const bool visible = isVisible();
  // Bordered() is evaluated before the change, so a window with a border becomes frameless and the
  // other way round.
  setWindowFlag(Qt::FramelessWindowHint, Bordered());
  resize(client);
  if (visible) show();
}

void TfrmLegend::mouseDoubleClickEvent(QMouseEvent* event) {
  imgLegendDblClick();
  event->accept();
}

void TfrmLegend::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  imgLegend_->setGeometry(0, 0, width(), height());
  UpdateDisplay();
}

void TfrmLegend::LoadSettings(IniFile& ini) {
  const QString s = FormName();
  const QRect now = geometry();
  // A missing key keeps the present value, so a first start leaves the default size alone.
  setGeometry(ini.ReadInteger(s, QStringLiteral("Left"), now.left()),
              ini.ReadInteger(s, QStringLiteral("Top"), now.top()),
              ini.ReadInteger(s, QStringLiteral("Width"), now.width()),
              ini.ReadInteger(s, QStringLiteral("Height"), now.height()));
  setWindowFlag(Qt::FramelessWindowHint, !ini.ReadBool(s, QStringLiteral("Border"), true));
  // Shown last, with geometry and border already in place, since changing the flag afterwards
  // would hide it again.
  if (ini.ReadBool(s, QStringLiteral("Visible"), false)) show();
}

void TfrmLegend::SaveSettings(IniFile& ini) {
  const QString s = FormName();
  ini.WriteInteger(s, QStringLiteral("Left"), geometry().left());
  ini.WriteInteger(s, QStringLiteral("Top"), geometry().top());
  ini.WriteInteger(s, QStringLiteral("Width"), width());
  ini.WriteInteger(s, QStringLiteral("Height"), height());
  ini.WriteBool(s, QStringLiteral("Border"), Bordered());
  ini.WriteBool(s, QStringLiteral("Visible"), isVisible());
}
