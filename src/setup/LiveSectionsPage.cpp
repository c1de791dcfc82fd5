/*
 * Shows and changes the display options of the live sections. A MirrorBinder ties most controls to
 * members of DisplayOptions: each binding gets a member and a callback, and Refresh has the binder
 * bring the controls up to date. Most changes reach the main window as an action through
 * OptionChanged, a few as a named command. The digits field and the font label are handled by the
 * page itself, the digits being stored by Apply. Without a main window the callbacks send nothing.
 */
#include "setup/LiveSectionsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "setup/SetupControls.h"
#include "setup/core/SetupRules.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"

namespace {

// Option points to the DisplayOptions member the box stands for. Trigger selects how the binder
// handles a click: Click::Trigger when true, Click::SetAndNotify when false.
struct Mirror {
  const char* Box;
  const char* Caption;
  bool DisplayOptions::*Option;
  bool Trigger;
};

using O = DisplayOptions;

// The section types first (each re-lays the live sections columns through the option handler).
const Mirror kSectionTypes[] = {{"ckTrackSections", "Track Sections (Sn/Tn)", &O::TrackSections, false},
                                {"ckIntermediateSections", "Intermediates (In)", &O::Intermediates, false},
                                {"ckLogicalSections", "Logical Sections (Ln)", &O::LogicalSections, false},
                                {"ckPitSections", "Pit Sections (Pn/Pxx)", &O::PitSections, false},
                                {"ckSpeedSections", "Speed Traps", &O::SpeedSections, false},
                                {"ckCustomSections", "Custom Sections", &O::CustomSections, false}};

// The rows give the order down the group. Show As Speed is the only one bound with Trigger.
const Mirror kOptions[] = {{"ckBasicFieldsOnly", "Basic Fields Only", &O::BasicFieldsOnly, false},
                           {"ckResetOnNewSession", "Reset on New Session", &O::ResetOnNewSession, false},
                           {"ckLiveSectionShowAllCars", "Show All Cars", &O::ShowAllLiveSections, false},
                           {"ckLiveSectionShowAsSpeed", "Show As Speed", &O::AllAsSpeed, true},
                           {"ckHideDeltas", "Hide Deltas", &O::HideDeltas, false},
                           {"ckOnlyDeltas", "Only Deltas", &O::OnlyDeltas, false},
                           {"ckClearSectionsOnNewLap", "Clear Sections on New Lap", &O::ClearSectionsOnNewLap, false},
                           {"ckByTrackPosition", "Sort By Track Position", &O::LiveSectionsByTrackPosition, false},
                           {"ckUseProjForP1", "\u00B1 P1 = Proj - P1 Time", &O::UseProjTimeForP1, false}};

}  // namespace

LiveSectionsPage::LiveSectionsPage(SetupFrame& frame, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabLiveSections"), QStringLiteral("Live Sections"), parent) {
  // Fetched before any control is made, since the bindings below and their callbacks go through
  // it.
  mirrors_ = MainMirrors();
  auto* page = new QGridLayout(this);
  // Shared by the plain boxes of both tables: the option's action goes straight to the main
  // window.
  const auto notify = [this](QAction* item) { Option(item); };

  auto* sections = new QGroupBox(QStringLiteral("Sections"), this);
  auto* sectionGrid = new QGridLayout(sections);
  int row = 0;
  for (const Mirror& mirror : kSectionTypes) {
    QCheckBox* box = AddBox(sections, QString::fromLatin1(mirror.Box), QString::fromUtf8(mirror.Caption));
    sectionGrid->addWidget(box, row++, 0);
    mirrors_->Box(box, mirror.Option, notify);
  }
  ckTelemetryFields = AddBox(sections, QStringLiteral("ckTelemetryFields"), QStringLiteral("Telemetry Fields"));
  sectionGrid->addWidget(ckTelemetryFields, row++, 0);
  // This box has no DisplayOptions member, so it is bound by two functions of its own. One leaves
  // the box unchecked and hidden; the other carries a click over to the "mnuTelemetry" item.
  mirrors_->Custom(
      ckTelemetryFields,
      [](QAbstractButton& box) {
        box.setChecked(false);
        box.setVisible(false);
      },
      [this](bool checked) {
        if (QAction* item = mirrors_->Item(QStringLiteral("mnuTelemetry"))) {
          // The action takes the new state first, so the option handler already finds it there.
          item->setChecked(checked);
          Option(item);
        }
      });
  page->addWidget(sections, 0, 0);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionGrid = new QGridLayout(options);
  row = 0;
  for (const Mirror& mirror : kOptions) {
    // Captions are read as UTF-8 because one of them holds a plus-minus sign; the object names are
    // plain ASCII.
    QCheckBox* box = AddBox(options, QString::fromLatin1(mirror.Box), QString::fromUtf8(mirror.Caption));
    optionGrid->addWidget(box, row++, 0, 1, 2);
    // The false keeps the box the same way round as its option, unlike the hide options further
    // down, which pass true.
    mirrors_->Box(box, mirror.Option, notify, false,
                  mirror.Trigger ? MirrorBinder::Click::Trigger : MirrorBinder::Click::SetAndNotify);
  }
  edtLiveSectionDigits =
      AddField(optionGrid, row++, 0, QStringLiteral("edtLiveSectionDigits"), QStringLiteral("Live Section Digits"));
  // Leaving the field only reports it to the frame; the setting itself is written in Apply.
  edtLiveSectionDigits->OnLeave = [this] { Frame().FieldChanged(edtLiveSectionDigits); };
  labLiveSectionsFont =
      new ColourLabel(QStringLiteral("labLiveSectionsFont"), QStringLiteral("Live Sections Font"), options);
  optionGrid->addWidget(labLiveSectionsFont, row++, 0, 1, 2);
  page->addWidget(options, 0, 1);

  auto* right = new QVBoxLayout;
  rdoDeltaCalculation =
      new RadioGroup(QStringLiteral("Delta Calculation"),
                     {QStringLiteral("Delta vs. Session Best Splits"), QStringLiteral("Delta vs. Personal Best Lap"),
                      QStringLiteral("Delta vs. P1 Best Lap")},
                     this);
  rdoDeltaCalculation->setObjectName(QStringLiteral("rdoDeltaCalculation"));
  // Static, so the callback can use it without a capture long after the constructor has returned.
  // The order has to match the captions above: 0 is VsBS, 1 is VsBL and 2 is VsP1.
  static const std::vector<bool DisplayOptions::*> deltas{&O::VsBS, &O::VsBL, &O::VsP1};
  mirrors_->Radio(rdoDeltaCalculation, deltas, [this](int index) { Choose(deltas, index); });
  right->addWidget(rdoDeltaCalculation);
  rdoFastestSplits = new RadioGroup(QStringLiteral("Best Splits Comparison"),
                                    {QStringLiteral("vs Session Optimal"), QStringLiteral("vs P1 Optimal")}, this);
  rdoFastestSplits->setObjectName(QStringLiteral("rdoFastestSplits"));
  // Matched to the captions by position as well: 0 is VsOptimal, 1 is VsP1Optimal.
  static const std::vector<bool DisplayOptions::*> bestSplits{&O::VsOptimal, &O::VsP1Optimal};
  mirrors_->Radio(rdoFastestSplits, bestSplits, [this](int index) { Choose(bestSplits, index); });
  right->addWidget(rdoFastestSplits);

  auto* splits = new QGroupBox(QStringLiteral("Fastest Splits"), this);
  auto* splitGrid = new QVBoxLayout(splits);
  // Shown where the main window has hide items: the boxes are their opposites.
  QCheckBox* ckShowFastestSplits =
      AddBox(splits, QStringLiteral("ckShowFastestSplits"), QStringLiteral("Fastest Splits Table"));
  // The closing true turns the option round: with HideFastestSplits on, the box is unchecked.
  mirrors_->Box(
      ckShowFastestSplits, &O::HideFastestSplits,
      [this](QAction*) {
        // A full option refresh, which also re-lays the splits panel.
        if (Frame().Main()) Frame().Main()->OptionChanged(mirrors_->Item(&O::ShowMinutes));
      },
      true);
  splitGrid->addWidget(ckShowFastestSplits);
  // Captions say what is shown while the members say what is hidden, so these rows have to be
  // bound inverted.
  const struct {
    const char* Box;
    const char* Caption;
    bool DisplayOptions::*Option;
  } hides[] = {{"ckShowTeamCurrentLap", "Team Current Lap Row", &O::HideLiveTeam},
               {"ckShowDeltaRank", "Delta Rank", &O::HideDeltaRank},
               {"ckShowTeamCar", "Team Car Comparisons", &O::HideTeamCar}};
  for (const auto& hide : hides) {
    QCheckBox* box = AddBox(splits, QString::fromLatin1(hide.Box), QString::fromLatin1(hide.Caption));
    // A change here sends the splits panel's resize command and does not go through OptionChanged.
    mirrors_->Box(
        box, hide.Option,
        [this](QAction*) {
          if (Frame().Main()) Frame().Main()->Command(QStringLiteral("pnlSplitsResize"));
        },
        true);
    splitGrid->addWidget(box);
  }
  right->addWidget(splits);
  labLiveSectionsDeltaColors =
      new ColourLabel(QStringLiteral("labLiveSectionsDeltaColors"),
                      QStringLiteral("Delta Colors also used by Track Map. Set on Track Tab."), this);
  labLiveSectionsDeltaColors->setWordWrap(true);
  right->addWidget(labLiveSectionsDeltaColors);
  right->addStretch();
  page->addLayout(right, 0, 2);
  page->setRowStretch(1, 1);

  // The command runs before the refresh, so the refresh can pick up what it changed. Without a
  // main window a double click does nothing.
  connect(labLiveSectionsFont, &ColourLabel::DoubleClicked, this, [this] {
    if (!Frame().Main()) return;
    Frame().Main()->Command(QStringLiteral("SetLiveSectionsFont"));
    Frame().RefreshSettings();
  });
  // The label has no colour setting of its own here; a double click leads to the page named in its
  // text.
  connect(labLiveSectionsDeltaColors, &ColourLabel::DoubleClicked, this,
          [this] { Frame().ShowPage(QStringLiteral("tabTrackmap")); });
}

void LiveSectionsPage::Option(QAction* item) {
  if (Frame().Main()) Frame().Main()->OptionChanged(item);
}

// A reference chosen in a radio group: its option on (the group answers), then the option handler.
void LiveSectionsPage::Choose(const std::vector<bool DisplayOptions::*>& options, int index) {
  // Missing options or an index outside the list end the call before anything has changed.
  DisplayOptions* values = mirrors_->Options();
  if (!values || index < 0 || index >= static_cast<int>(options.size())) return;
  const auto option = options[static_cast<size_t>(index)];
  // Looked up before the value is set, so an option is not switched on when there is no action to
  // report it with.
  QAction* item = mirrors_->Item(option);
  if (!item) return;
  // Turns on the chosen option only. Index 1 in the delta group sets VsBL; nothing in this method
  // clears VsBS or VsP1.
  values->Set(option, true);
  Option(item);
}

// The bound controls are refreshed by the binder, the digits from the settings and the font label
// from the main window. Without that window the label keeps its last look.
void LiveSectionsPage::Refresh() {
  mirrors_->Refresh();
  edtLiveSectionDigits->SetInteger(CurrentSettings().LiveSectionDigits);
  if (SetupMainWindow* main = Frame().Main()) {
    labLiveSectionsFont->setFont(main->Font(QStringLiteral("LiveSections")));
    const TColor back = main->Colour(QStringLiteral("LiveSectionsColor"));
    // The text colour is worked out from the new background and the label's present font colour,
    // so the label previews the font on the live sections' own background.
    labLiveSectionsFont->SetColours(back, LabelFontColor(back, labLiveSectionsFont->FontColour()));
  }
}

// The function given to Take reports whether the text was a whole number. Unreadable text returns
// false and leaves the stored digits as they were.
void LiveSectionsPage::Apply() {
  edtLiveSectionDigits->Take([this] {
    const auto value = edtLiveSectionDigits->Integer();
    if (value) CurrentSettings().LiveSectionDigits = *value;
    return value.has_value();
  });
}
