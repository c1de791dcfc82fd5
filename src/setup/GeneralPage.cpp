/*
 * Builds the General page and moves values between its controls and the program's settings.
 * Refresh fills the controls from CurrentSettings() and the feed thread, and Apply writes the
 * paths and numeric fields back. Option boxes go through mirrors_, while the session filter, row
 * grouping and followed cars act as soon as they are typed or left. The connection has its own
 * path: leaving the address or port calls UpdateConnectionSettings, which reconnects through
 * ApplyConnection and then stores the address list. Number fields and colour labels are looked up
 * by object name, so the names in the constructor, Refresh, RefreshLabels and Apply must agree.
 */
#include "setup/GeneralPage.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>

#include "feeds/InputSettings.h"
#include "feeds/InputThread.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/Files.h"
#include "setup/DatabaseCleaning.h"
#include "setup/SetupControls.h"
#include "setup/core/DatabaseTools.h"
#include "widgets/WindowUi.h"
#include "setup/core/SetupRules.h"
#include "utils/SystemInfo.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/WindowRegistry.h"

// Rebuilds the list each time it opens, so addresses that appeared since the last time are
// offered. The typed text is saved first and put back, because clear() empties the edit as well.
void LocalAddressBox::showPopup() {
  const QString text = currentText();
  clear();
  QStringList addresses = GetIPAddressList();
  addresses.removeAll(QStringLiteral("0.0.0.0"));
  addresses.prepend(QStringLiteral("0.0.0.0"));
  addItems(addresses);
  setEditText(text);
  QComboBox::showPopup();
}

namespace {

// Ties a check box to a DisplayOptions flag through a pointer to member, so the constructor can
// create and bind these boxes in one loop.
struct Mirror {
  const char* Box;
  const char* Caption;
  bool DisplayOptions::*Option;
};

// The order is the layout: entry i goes to row i / 2, column i % 2, so "ckShadeRows" at index 4
// stands in row 2, column 0.
const Mirror kMirrors[] = {{"ckMetric", "Metric", &DisplayOptions::Metric},
                           {"ckGridBorders", "Grid Borders", &DisplayOptions::GridBorders},
                           {"ckShowMinutes", "m:ss.zzz", &DisplayOptions::ShowMinutes},
                           {"ckExcludeOtherClasses", "Exclude Other Classes", &DisplayOptions::ExcludeOtherClasses},
                           {"ckShadeRows", "Shade Rows", &DisplayOptions::ShadeRows},
                           {"ckUseAlias", "Alternate Section Names", &DisplayOptions::UseAlternateSectionNames},
                           {"ckSectionRankByPercent", "Section Rank by %", &DisplayOptions::SectionRankByPercent},
                           {"ckDeltaPercentage", "Delta %", &DisplayOptions::DeltaPercentage}};

// DoubleClick chooses which mouse signal starts the command, and Refresh whether the settings are
// shown anew after it.
struct LabelCommand {
  const char* Name;
  const char* Caption;
  const char* Command;
  bool DoubleClick;
  bool Refresh;
};

// The command strings reach the main window exactly as written, mixed case included, and
// ColourCommand compares one of them letter by letter. Change a spelling here and every place that
// matches it must follow.
const LabelCommand kLabels[] = {
    {"labTitleColor", "Column Title Color", "setTitleColor", true, true},
    {"labTeamColor", "Team Color", "SetTeamCarColor", true, true},
    {"labHighlightColor", "Follow Cars Color", "setHighlightColor", true, true},
    {"labLappedCarColor", "Lapped Car Color", "SetLappedCarColor", true, true},
    {"labShadeColor", "Shade Color", "setShadeColor", true, true},
    {"labSessionBestColor", "Session Best Color", "SetSessionBestColor", false, true},
    {"labPersonalBestColor", "Personal Best Color", "SetPersonalBestColor", true, true},
    {"labAnnouncements", "Announcements", "SetAnnouncementHightlightColor", true, true},
    {"labSetBackgroundColor", "Background color", "SetBackgroundColor", false, false},
    {"labFlashColor", "Flash Color", "SetFlashColor", false, true},
};

int32_t TimeDigits(const Session& session) { return session.LiveSessionInfo.TimeDigits; }
// Stored times are thousandths of a second multiplied by the session's time scale. At scale 1,
// 90000 is 90 s; at scale 10 the same 90 s is stored as 900000. Apply goes the other way with
// SecondsToStored and the same scale.
double StoredToSeconds(Session& session, double stored) {
  return stored / 1000.0 / TimeScaleOf(session.LiveSessionInfo);
}

}  // namespace

GeneralPage::GeneralPage(SetupFrame& frame, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabGeneral"), QStringLiteral("General"), parent) {
  // Must be set before the option boxes and the race radio group are bound below.
  mirrors_ = MainMirrors();
  auto* page = new QGridLayout(this);

  // The feed connection.
  auto* feed = new QGroupBox(QStringLiteral("Timing Feed"), this);
  auto* feedGrid = new QGridLayout(feed);
  edtAddress = new QComboBox(feed);
  edtAddress->setObjectName(QStringLiteral("edtAddress"));
  edtAddress->setEditable(true);
  // Enter in the box must not add an item by itself; UpdateHistory decides what enters the list
  // and in what order.
  edtAddress->setInsertPolicy(QComboBox::NoInsert);
  edtAddress->setToolTip(QStringLiteral("Apply to ADD, CTRL+DEL to delete"));
  // Key presses go to the inner line edit, so the filter sits there and not on the combo box. The
  // line edit exists only once the box has been made editable.
  edtAddress->lineEdit()->installEventFilter(this);
  feedGrid->addWidget(new QLabel(QStringLiteral("T&S Server IP"), feed), 0, 0);
  feedGrid->addWidget(edtAddress, 0, 1);
  edtPort = AddField(feedGrid, 1, 0, QStringLiteral("edtPort"), QStringLiteral("Port"));
  // Stands until Refresh or SetConnectionFields puts another port in.
  edtPort->setText(QStringLiteral("50003"));
  cbxLocalAddr = new LocalAddressBox(feed);
  cbxLocalAddr->setObjectName(QStringLiteral("cbxLocalAddr"));
  cbxLocalAddr->setEditable(true);
  cbxLocalAddr->setEditText(QStringLiteral("0.0.0.0"));
  feedGrid->addWidget(new QLabel(QStringLiteral("Use Local IP"), feed), 2, 0);
  feedGrid->addWidget(cbxLocalAddr, 2, 1);
  btnResetInput = new QPushButton(QStringLiteral("Reset Input"), feed);
  btnResetInput->setObjectName(QStringLiteral("btnResetInput"));
  btnLaunchTS = new QPushButton(QStringLiteral("ZID V2.0"), feed);
  btnLaunchTS->setObjectName(QStringLiteral("btnLaunchTS"));
  feedGrid->addWidget(btnResetInput, 3, 0);
  feedGrid->addWidget(btnLaunchTS, 3, 1);
  edtLogPath = new QLineEdit(feed);
  edtLogPath->setObjectName(QStringLiteral("edtLogPath"));
  edtDatabasePath = new QLineEdit(feed);
  edtDatabasePath->setObjectName(QStringLiteral("edtDatabasePath"));
  feedGrid->addWidget(new QLabel(QStringLiteral("Log Path"), feed), 4, 0);
  feedGrid->addWidget(edtLogPath, 4, 1);
  feedGrid->addWidget(new QLabel(QStringLiteral("Database Path"), feed), 5, 0);
  feedGrid->addWidget(edtDatabasePath, 5, 1);
  btnDeleteLogfiles = new QPushButton(QStringLiteral("Clean"), feed);
  btnDeleteLogfiles->setObjectName(QStringLiteral("btnDeleteLogfiles"));
  btnDeleteSessionFiles = new QPushButton(QStringLiteral("Clean"), feed);
  btnDeleteSessionFiles->setObjectName(QStringLiteral("btnDeleteSessionFiles"));
  feedGrid->addWidget(btnDeleteLogfiles, 4, 3);
  feedGrid->addWidget(btnDeleteSessionFiles, 5, 3);
  btnLogPath = new QPushButton(QStringLiteral("Browse"), feed);
  btnLogPath->setObjectName(QStringLiteral("btnLogPath"));
  btnDatabasePath = new QPushButton(QStringLiteral("Browse"), feed);
  btnDatabasePath->setObjectName(QStringLiteral("btnDatabasePath"));
  feedGrid->addWidget(btnLogPath, 4, 2);
  feedGrid->addWidget(btnDatabasePath, 5, 2);
  // A chosen folder is written back with its separator; the setting changes only with Apply.
  const auto browse = [this](QLineEdit* edit, const QString& title) {
    const QString folder = Frame().Ui().ChooseFolder(title, edit->text());
    // An empty folder means the choice was cancelled, and the typed path stays.
    if (!folder.isEmpty()) edit->setText(FolderWithSeparator(folder));
  };
  connect(btnLogPath, &QPushButton::clicked, this,
          [this, browse] { browse(edtLogPath, QStringLiteral("Directory to save Log (*.log) file")); });
  connect(btnDatabasePath, &QPushButton::clicked, this,
          [this, browse] { browse(edtDatabasePath, QStringLiteral("Directory to save Database (*.abs) file")); });
  connect(btnDeleteLogfiles, &QPushButton::clicked, this, [this] {
    // Works on the path in the edit, even when it has not been applied yet. window() is the dialog
    // whose caption reports each file.
    CleanOldFiles(Frame(), window(), edtLogPath->text(), {QStringLiteral("*.log")},
                  QStringLiteral("Delete old replay files (*.log)?"));
  });
  connect(btnDeleteSessionFiles, &QPushButton::clicked, this, [this] {
    CleanOldFiles(Frame(), window(), edtDatabasePath->text(), {QStringLiteral("*.abs"), QStringLiteral("*.bin")},
                  QStringLiteral("Delete old Session files (*.abs, *.bin)?"));
  });
  page->addWidget(feed, 0, 0);

  // Numbers and thresholds.
  auto* numbers = new QGroupBox(QStringLiteral("Settings"), this);
  auto* grid = new QGridLayout(numbers);
  const struct {
    const char* Name;
    const char* Caption;
  } fields[] = {{"edtLapsToAverage", "Laps To Average"},        {"edtMaxLapTime", "Max LapTime"},
                {"edtTowThreshold", "Tow Threshold"},           {"edtPaceThreshold", "Diff/Pace Threshold"},
                {"edtReportDigits", "Report Digits"},           {"edtBrakeThreshold", "Brake Threshold (psi)"},
                {"edtThrottleThreshold", "Throttle Threshold"}, {"edtSteeringThreshold", "Steering Threshold"}};
  int row = 0;
  for (const auto& field : fields) {
    NumericField* edit = AddField(grid, row++, 0, QString::fromLatin1(field.Name), QString::fromLatin1(field.Caption));
    // Refresh and Apply find the field under this same name.
    edits_[edit->objectName()] = edit;
    // Only the fields of this loop report to FieldChanged; the ones added after it have handlers
    // of their own further down.
    edit->OnLeave = [this, edit] { Frame().FieldChanged(edit); };
  }
  // This field is also kept as a member because its text has its own format, written by
  // PaceThresholdText and read by ParsePaceThreshold. The lookup works only after the loop has
  // filled the map.
  edtPaceThreshold = edits_[QStringLiteral("edtPaceThreshold")];
  edtHighlightCar = AddField(grid, row++, 0, QStringLiteral("edtHighlightCar"), QStringLiteral("Follow Cars"));
  edtHighlightCar->setMaximumWidth(200);
  edtSessionFilter = AddField(grid, row++, 0, QStringLiteral("edtSessionFilter"), QStringLiteral("Session Filter"));
  edtRowsToShade = AddField(grid, row++, 0, QStringLiteral("edtRowsToShade"), QStringLiteral("Rows to Group"));
  page->addWidget(numbers, 0, 1, 2, 1);

  // Options.
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionGrid = new QGridLayout(options);
  row = 0;
  for (const Mirror& mirror : kMirrors) {
    QCheckBox* box = AddBox(options, QString::fromLatin1(mirror.Box), QString::fromUtf8(mirror.Caption));
    optionGrid->addWidget(box, row / 2, row % 2);
    ++row;
    // QLatin1String compares the characters; == on the two plain pointers would compare addresses.
    const bool exclude = QLatin1String(mirror.Box) == QLatin1String("ckExcludeOtherClasses");
    mirrors_->Box(
        box, mirror.Option,
        [this](QAction* item) {
          if (Frame().Main()) Frame().Main()->OptionChanged(item);
        },
        false, MirrorBinder::Click::SetAndNotify, exclude);
  }
  QCheckBox* ckLockDocking = AddBox(options, QStringLiteral("ckLockDocking"), QStringLiteral("Lock Docking"));
  // Unlike the boxes above, this one has no callback and uses Trigger, so OptionChanged is not
  // called from here.
  mirrors_->Box(ckLockDocking, &DisplayOptions::DisableDocking, {}, false, MirrorBinder::Click::Trigger);
  optionGrid->addWidget(ckLockDocking, row / 2, row % 2);
  ++row;
  // Qt always draws double-buffered: the box stays for the layout and changes nothing.
  QCheckBox* ckDoubleBuffered = AddBox(options, QStringLiteral("ckDoubleBuffered"), QStringLiteral("Double Buffer"));
  optionGrid->addWidget(ckDoubleBuffered, row / 2, row % 2);
  ++row;
  QCheckBox* ckDontLogTelemetry =
      AddBox(options, QStringLiteral("ckDontLogTelemetry"), QStringLiteral("Don't Log Telemetry"));
  optionGrid->addWidget(ckDontLogTelemetry, row / 2, row % 2);
  ++row;
  ck01ms = AddBox(options, QStringLiteral("ck01ms"), QStringLiteral("0.1 ms precision"));
  optionGrid->addWidget(ck01ms, row / 2, row % 2);
  ++row;
  rdoTimeDistance = new RadioGroup(
      QStringLiteral("Time/Distance Race"),
      {QStringLiteral("Time/Distance Race"), QStringLiteral("Timed Race"), QStringLiteral("Distance Race")}, options);
  rdoTimeDistance->setObjectName(QStringLiteral("rdoTimeDistance"));
  // Static, so the handler below can use the list without capturing it and after the constructor
  // has returned. The order must match the captions: index 1 is "Timed Race" and TimedRace.
  static const std::vector<bool DisplayOptions::*> races{&DisplayOptions::TimeDistanceRace, &DisplayOptions::TimedRace,
                                                         &DisplayOptions::DistanceRace};
  mirrors_->Radio(rdoTimeDistance, races, [this](int index) {
    // Keeps an index outside the list, such as -1 for no choice, from reaching the vector.
    if (index < 0 || index >= static_cast<int>(races.size())) return;
    // The menu item makes the change, so a click here takes the same route as a choice in the
    // menu.
    if (QAction* item = mirrors_->Item(races[static_cast<size_t>(index)])) item->trigger();
  });
  // Rounds up to the first free row: 12 boxes fill rows 0 to 5 and (12 + 1) / 2 gives 6. With 13
  // boxes the last would be in row 6 and the group would start in row 7.
  optionGrid->addWidget(rdoTimeDistance, (row + 1) / 2, 0, 1, 2);
  page->addWidget(options, 1, 0);

  // Colours.
  auto* colours = new QGroupBox(QStringLiteral("Colors"), this);
  auto* colourGrid = new QGridLayout(colours);
  row = 0;
  for (const LabelCommand& entry : kLabels) {
    auto* label = new ColourLabel(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Caption), colours);
    Labels[label->objectName()] = label;
    colourGrid->addWidget(label, row / 2, row % 2);
    ++row;
    const QString command = QString::fromLatin1(entry.Command);
    const bool refresh = entry.Refresh;
    // Both signals have the same pointer type, so one connect serves both. Labels with DoubleClick
    // false answer to a single click.
    connect(label, entry.DoubleClick ? &ColourLabel::DoubleClicked : &ColourLabel::Clicked, this,
            [this, command, refresh] { ColourCommand(command, refresh); });
  }
  page->addWidget(colours, 2, 0, 1, 2);

  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  page->addWidget(btnApply, 3, 1, Qt::AlignRight);
  page->setRowStretch(4, 1);

  connect(btnApply, &QPushButton::clicked, this, [this] { Frame().ApplySettings(); });
  connect(btnResetInput, &QPushButton::clicked, this, [this] { ResetInput(); });
  connect(btnLaunchTS, &QPushButton::clicked, this, [this] {
    // Without a context or a registered ZidPeer window the button does nothing.
    if (WindowContext* context = Frame().Context(); context && context->Windows.Find<ZidPeer>())
      context->Windows.Find<ZidPeer>()->ShowWindow();
  });
  // Fires on Enter and when the focus leaves. Passing through the field costs no reconnect,
  // because ApplyConnection stops when address and port are unchanged.
  connect(edtAddress->lineEdit(), &QLineEdit::editingFinished, this, [this] { UpdateConnectionSettings(); });
  edtPort->OnLeave = [this] { UpdateConnectionSettings(); };
  connect(cbxLocalAddr, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // Handed to the feed thread with each change of the text, without waiting for Apply.
    if (TInputThread* input = Frame().Main() ? Frame().Main()->Input() : nullptr) input->SetLocalAddr(text);
  });
  edtHighlightCar->OnLeave = [this] {
    // Stored before the command is sent, so whatever handles the command already finds the new
    // cars. Without a main window the setting is still kept.
    CurrentSettings().MainOptions.SetTeamCars(edtHighlightCar->text());
    if (Frame().Main()) Frame().Main()->Command(QStringLiteral("setTeamCar"));
  };
  // Session Filter has no leave handler: Enter in it does nothing.
  connect(edtSessionFilter, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Trimmed and upper-cased before it is stored: " gt3 " becomes "GT3". The edit keeps what was
    // typed until the next Refresh.
    CurrentSettings().SessionFilter = text.trimmed().toUpper();
    if (Frame().Main()) Frame().Main()->Command(QStringLiteral("SessionFilter"));
  });
  // textEdited fires for typing and not for text set by code, so filling the field in Refresh does
  // not write the setting again.
  connect(edtRowsToShade, &QLineEdit::textEdited, this, [](const QString& text) {
    CurrentSettings().RowsToShade = RowsToGroup(text, CurrentSettings().RowsToShade);
  });
}

// Runs the main window's command for a colour label, then shows the settings anew if the label
// asks for it. The announcements label has a second step for the font, which RefreshLabels also
// shows. Without a main window nothing happens.
void GeneralPage::ColourCommand(const QString& command, bool refresh) {
  SetupMainWindow* main = Frame().Main();
  if (!main) return;
  main->Command(command);
  if (command == u"SetAnnouncementHightlightColor") main->Command(QStringLiteral("SetAnnouncementFont"));
  if (refresh) Frame().RefreshSettings();
}

// Colours of the labels come from two places: the settings, and for announcements, background and
// flash the main window. Without a main window those three keep the look they had.
void GeneralPage::RefreshLabels() {
  SetupMainWindow* main = Frame().Main();
  const auto set = [this](const char* name, auto colour) {
    const auto background = static_cast<TColor>(colour);
    // The name must be one from kLabels: the pointer found is used on the next line without a
    // test.
    ColourLabel* label = Labels[QString::fromLatin1(name)];
    // The text colour is worked out from the new background and the label's present text colour,
    // so it has to be set anew whenever the background changes.
    label->SetColours(background, LabelFontColor(background, label->FontColour()));
  };
  set("labTitleColor", CurrentSettings().TitleColor);
  set("labTeamColor", CurrentSettings().TeamCarColor);
  set("labHighlightColor", CurrentSettings().HighlightColor);
  set("labLappedCarColor", CurrentSettings().LappedCarColor);
  set("labShadeColor", CurrentSettings().ShadeColor);
  set("labSessionBestColor", CurrentSettings().SessionBestColor);
  set("labPersonalBestColor", CurrentSettings().PersonalBestColor);
  if (main) {
    set("labAnnouncements", main->Colour(QStringLiteral("AnnouncementHighlightColor")));
    // The label is drawn in the announcements font itself and so serves as its sample.
    Labels[QStringLiteral("labAnnouncements")]->setFont(main->Font(QStringLiteral("Announcements")));
    set("labSetBackgroundColor", main->Colour(QStringLiteral("Color")));
    set("labFlashColor", main->Colour(QStringLiteral("FlashColor")));
  }
}

// Loads the controls from the settings and overwrites text that was typed but not applied. Without
// a feed thread the address and port keep their text.
void GeneralPage::Refresh() {
  edtLogPath->setText(CurrentSettings().LogPath);
  edtDatabasePath->setText(CurrentSettings().DatabaseFolder);
  if (TInputThread* input = Frame().Main() ? Frame().Main()->Input() : nullptr) {
    // One copy serves both fields, so address and port come from the same moment.
    const InputSettings settings = input->Settings();
    edtAddress->setEditText(settings.PrimaryAddr);
    edtPort->setText(settings.PrimaryPort);
  }
  RefreshLabels();
  edits_[QStringLiteral("edtReportDigits")]->SetInteger(CurrentSettings().ReportDigits);
  edits_[QStringLiteral("edtLapsToAverage")]->SetInteger(CurrentSettings().LapsToAverage);
  // Shown in seconds, with the session's own number of time digits, which is why the page must be
  // refreshed when the session's scale or digits change.
  edits_[QStringLiteral("edtMaxLapTime")]->SetNumber(StoredToSeconds(PageSession(), CurrentSettings().MaxLapTime), 6,
                                                     TimeDigits(PageSession()));
  edits_[QStringLiteral("edtTowThreshold")]->SetNumber(StoredToSeconds(PageSession(), CurrentSettings().TowThreshold),
                                                       6, TimeDigits(PageSession()));
  edits_[QStringLiteral("edtBrakeThreshold")]->SetInteger(CurrentSettings().BrakeThreshold);
  edits_[QStringLiteral("edtThrottleThreshold")]->SetInteger(CurrentSettings().ThrottleThreshold);
  // Written with the default locale's decimal sign, so 2.5 can appear as "2,5". Fifteen
  // significant digits keep a value such as 0.1 from showing the tail of its binary form.
  edits_[QStringLiteral("edtSteeringThreshold")]->setText(
      QLocale().toString(CurrentSettings().SteeringThreshold, 'g', 15));
  edtSessionFilter->setText(CurrentSettings().SessionFilter);
  edtPaceThreshold->setText(PaceThresholdText(CurrentSettings().PaceThreshold, TimeDigits(PageSession())));
  edtPaceThreshold->setVisible(true);
  // The option boxes and the race choice are not read here one by one; the binder brings them in
  // line with their options.
  mirrors_->Refresh();
  edtRowsToShade->SetInteger(CurrentSettings().RowsToShade);
  edtHighlightCar->setText(CurrentSettings().MainOptions.TeamCars);
}

// Writes the paths and the numeric fields to the settings. Each field is taken on its own: text
// that does not parse leaves its setting as it was, and the remaining fields are still applied.
// The connection, options, session filter, followed cars and row grouping are not handled here, as
// they have their own handlers.
void GeneralPage::Apply() {
  CurrentSettings().LogPath = edtLogPath->text();
  CurrentSettings().DatabaseFolder = edtDatabasePath->text();
  const auto integer = [this](const char* name, int32_t& setting) {
    NumericField* edit = edits_[QString::fromLatin1(name)];
    // The callback's result tells Take whether the text was usable. It captures locals by
    // reference, so it may run only inside the Take call.
    edit->Take([&] {
      const auto value = edit->Integer();
      if (value) setting = *value;
      return value.has_value();
    });
  };
  // For times typed in seconds. Either step can fail, the parsing or the conversion, and both end
  // as an empty value that leaves the setting alone. At scale 10, 90.5 s corresponds to 905000,
  // which StoredToSeconds shows as 90.5 again.
  const auto stored = [this](const char* name, int32_t& setting) {
    NumericField* edit = edits_[QString::fromLatin1(name)];
    edit->Take([&] {
      const auto seconds = edit->Number();
      const auto value = seconds ? SecondsToStored(*seconds, TimeScaleOf(PageSession().LiveSessionInfo)) : std::nullopt;
      if (value) setting = *value;
      return value.has_value();
    });
  };
  integer("edtReportDigits", CurrentSettings().ReportDigits);
  integer("edtLapsToAverage", CurrentSettings().LapsToAverage);
  stored("edtMaxLapTime", CurrentSettings().MaxLapTime);
  stored("edtTowThreshold", CurrentSettings().TowThreshold);
  edtPaceThreshold->Take([this] {
    const auto value = ParsePaceThreshold(edtPaceThreshold->text());
    if (value) CurrentSettings().PaceThreshold = *value;
    return value.has_value();
  });
  integer("edtBrakeThreshold", CurrentSettings().BrakeThreshold);
  integer("edtThrottleThreshold", CurrentSettings().ThrottleThreshold);
  // The steering threshold may have a fraction and is not scaled like a time, so neither helper
  // above fits it.
  NumericField* steering = edits_[QStringLiteral("edtSteeringThreshold")];
  steering->Take([steering] {
    const auto value = steering->Number();
    if (value) CurrentSettings().SteeringThreshold = *value;
    return value.has_value();
  });
}

// Keeps the precision box out of sight each time the page is shown; it still has its place in the
// options grid.
void GeneralPage::PageShown() { ck01ms->setVisible(false); }

// Gives the address and port to the feed thread and saves them. False means only that there is no
// feed thread; an unchanged pair returns true without a reconnect or a save.
bool GeneralPage::ApplyConnection() {
  TInputThread* input = Frame().Main() ? Frame().Main()->Input() : nullptr;
  if (!input) return false;
  const InputSettings before = input->Settings();
  const QString address = edtAddress->currentText();
  const QString port = edtPort->text();
  if (before.PrimaryAddr == address && before.PrimaryPort == port) return true;
  // The feed thread owns the socket: it closes it and connects to the new pair itself.
  input->Reconnect(address, port);
  // Saved after Reconnect and read back from the thread. With no settings file named, the new
  // connection is used but not written.
  if (WindowContext* context = Frame().Context(); context && !context->SettingsFile.isEmpty())
    SaveConnectionSettings(context->SettingsFile, input->Settings());
  return true;
}

// Runs when the address or port is left. An empty address is ignored, so clearing the box does not
// drop the connection. The address enters the history only after ApplyConnection has accepted it,
// and the box then shows the address the thread holds.
void GeneralPage::UpdateConnectionSettings() {
  if (edtAddress->currentText().isEmpty()) return;
  TInputThread* input = Frame().Main() ? Frame().Main()->Input() : nullptr;
  if (!input || !ApplyConnection()) return;
  UpdateHistory();
  edtAddress->setEditText(input->Settings().PrimaryAddr);
}

QStringList GeneralPage::History() const {
  QStringList list;
  for (int i = 0; i < edtAddress->count(); ++i) list << edtAddress->itemText(i);
  return list;
}

// Puts the current address into the drop-down list and writes the list to the data folder. The
// file is written on every call, also when the list did not change.
void GeneralPage::UpdateHistory() {
  const QString address = edtAddress->currentText();
  const QStringList history = UpdateAddressHistory(History(), address);
  // The box is rebuilt only for a real change. clear() empties the edit too, so the address is put
  // back, with the box's signals held meanwhile.
  if (history != History()) {
    const QSignalBlocker blocker(edtAddress);
    edtAddress->clear();
    edtAddress->addItems(history);
    edtAddress->setEditText(address);
  }
  WindowContext* context = Frame().Context();
  if (!context || context->DataFolder.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the old one at commit, so a write that fails
  // midway leaves the earlier list intact.
  QSaveFile file(context->DataFolder + QStringLiteral("ServerAddress.txt"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QTextStream out(&file);
  for (const QString& line : history) out << line << '\n';
  // The stream keeps its own buffer; without the flush the last lines might not be in the file
  // when it is committed.
  out.flush();
  CommitSaveFile(file);
}

// Fills the drop-down list from a file with one address per line. A file that cannot be opened
// leaves the list as it is. trimmed() takes off the line end that readLine() keeps.
void GeneralPage::LoadHistory(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QStringList lines;
  // A history is a handful of lines; a huge file is cut rather than read whole.
  constexpr int kMaxLines = 1000;
  while (!file.atEnd() && lines.size() < kMaxLines) lines << QString::fromUtf8(file.readLine()).trimmed();
  // The text in the edit survives the reload, since clear() would otherwise remove it and addItems
  // could put the first address there.
  const QString text = edtAddress->currentText();
  const QSignalBlocker blocker(edtAddress);
  edtAddress->clear();
  edtAddress->addItems(lines);
  edtAddress->setEditText(text);
}

// Only fills the fields. Setting text from code does not raise editingFinished on the address, so
// no reconnect starts from here.
void GeneralPage::SetConnectionFields(const QString& logPath, const QString& databasePath, const QString& address,
                                      const QString& port) {
  edtLogPath->setText(logPath);
  edtDatabasePath->setText(databasePath);
  edtAddress->setEditText(address);
  edtPort->setText(port);
}

// Clears the raw feed buffer and then the decoder's count, so that both start from empty together.
// The connection stays as it is, and before a decoder exists only the buffer is cleared.
void GeneralPage::ResetInput() {
  ClearRawFeed();
  if (ProgramDecoder()) ProgramDecoder()->incount = 0;
}

void GeneralPage::SetZidAvailable(bool available) {
  btnLaunchTS->setVisible(available);
  btnLaunchTS->setEnabled(available);
}

// Catches Ctrl+Del in the address edit and removes the shown address from the drop-down list.
bool GeneralPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtAddress->lineEdit() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
      // Only the list: the file keeps the address until the next apply writes the list.
      const int at = edtAddress->findText(edtAddress->currentText());
      // Removing the current item can change the edit's text, so the address is read first and put
      // back. An address not in the list has nothing to remove.
      if (at >= 0) {
        const QString text = edtAddress->currentText();
        edtAddress->removeItem(at);
        edtAddress->setEditText(text);
      }
      // The key is consumed even when nothing was removed; otherwise the line edit would use
      // Ctrl+Del to delete a word of the address.
      return true;
    }
  }
  return SetupPage::eventFilter(watched, event);
}
