// The track map window's pointer handling, its value and colour setters and its car choices; the
// rules live in core/MapCommands.

#include <QAction>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Session.h"
#include "model/TrackLayout.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPasses.h"
#include "trackmap/core/MapCommands.h"
#include "trackmap/core/ShapeFiles.h"
#include "trackmap/core/TrackDefinition.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include <QFileInfo>
#include <QFontMetrics>
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

QColor ToColour(TColor colour) { return ToQColor(colour); }
TColor FromQt(const QColor& colour) { return RGBColor(colour.red(), colour.green(), colour.blue()); }

}  // namespace

// Adds the popup items that open a prompt, a dialog or a command. popup_ must exist by now with
// its submenus in it, as these are looked up by object name; where the colours or labels submenu
// is missing, its items go into the popup itself.
void TfrmCarTracker::BuildCommandMenu() {
  QMenu* colours = popup_->findChild<QMenu*>(QStringLiteral("mnuColorsMenu"));
  if (!colours) colours = popup_;
  // DrawMap paints over a cached static layer, so the flag goes up first to tell it that the look
  // of the track has changed.
  const auto redraw = [this] {
    state_.TrackChanged = true;
    DrawMap();
  };
  // The current colour comes in as a function, so it is read at the click and not when the menu is
  // built. The handler copies what it needs because it runs long after these locals are gone. A
  // cancelled dialog stores nothing, though an item with draw set still redraws.
  const auto colourItem = [&](const char* name, const char* caption, std::function<void(TColor)> store,
                              std::function<TColor()> current, bool draw) {
    AddItem(colours, QString::fromLatin1(name), QString::fromLatin1(caption), false,
            [this, store, current, draw, redraw] {
              QColor chosen = ToColour(current());
              if (ui_.ChooseColor(chosen)) store(FromQt(chosen));
              if (draw) redraw();
            });
  };
  colourItem(
      "mnuBackgroundColor", "Color", [this](TColor c) { state_.BGColor = c; }, [this] { return state_.BGColor; }, true);
  // The pit colour and the default car colour live in the shared settings, while the background,
  // leader, team and slow colours belong to this map's state.
  colourItem(
      "mnuPitColor", "Pit Color", [](TColor c) { CurrentSettings().PitCarColor = c; },
      [] { return CurrentSettings().PitCarColor; }, true);
  colourItem(
      "mnuLeaderColor", "Leader Color", [this](TColor c) { state_.LeaderColor = c; },
      [this] { return state_.LeaderColor; }, false);
  colourItem(
      "mnuTeamColor", "Team Color", [this](TColor c) { SetMapTeamColour(state_, c); },
      [this] { return state_.TeamCarColor; }, false);
  colourItem(
      "mnuSlowColor", "Slow Color", [this](TColor c) { state_.SlowColor = c; }, [this] { return state_.SlowColor; },
      false);
  colourItem(
      "mnuDefaultColor", "Default Color", [this](TColor c) { SetDefaultCarColour(context_.Session, c, false); },
      [] { return CurrentSettings().DefaultCarColor; }, false);
  // This item and the one before it offer the same default colour and call the same function; the
  // last argument alone tells the two commands apart.
  colourItem(
      "mnuResetCarColors", "Reset Car Colors", [this](TColor c) { SetDefaultCarColour(context_.Session, c, true); },
      [] { return CurrentSettings().DefaultCarColor; }, false);

  // The handler keeps a pointer to the font, which is sound because each font passed here is a
  // member of state_ and lives as long as the window. The after step runs whether or not a font
  // was chosen.
  const auto fontItem = [&](const char* name, const char* caption, ::MapFont* font, std::function<void()> after) {
    AddItem(popup_, QString::fromLatin1(name), QString::fromLatin1(caption), false, [this, font, after] {
      QFont chosen = font->Font;
      if (ui_.ChooseFont(chosen)) font->Font = chosen;
      after();
    });
  };
  fontItem("mnuSetCarFont", "Set Font", &state_.CarFont, redraw);
  // Another map font changes the size of the texts, so the labels must be laid out again through
  // FormResize; the car and temperature fonts need only a redraw.
  fontItem("mnuMapFont", "Map Font", &state_.Font, [this] { FormResize(); });
  fontItem("mnuTrackTemperatureFont", "Track Temperature Font", &state_.TemperatureFont, redraw);

  // Value prompts: the answer is read, checked and stored; a refused answer keeps the value.
  const auto ask = [this](const QString& title, const QString& prompt, const QString& offered) {
    // The result of InputBox is not passed on: the caller gets whatever text stands in the answer,
    // which starts as the offered value. Each caller therefore has to decide for itself whether
    // that text is usable.
    QString answer = offered;
    ui_.InputBox(title, prompt, answer);
    return answer;
  };
  AddItem(popup_, QStringLiteral("mnuCarTransparency"), QStringLiteral("Transparency"), false, [this, ask] {
    // The alpha of 0 to 255 is offered as a rounded percentage: 128 / 255 * 100 is 50.2 and shows
    // as 50. An answer that is no whole number leaves the alpha alone.
    const QString answer = ask(QStringLiteral("Car Transparency"), QStringLiteral("Car Transparency (%)"),
                               QString::number(qRound(state_.CarAlpha / 255.0 * 100.0)));
    if (const auto percent = AnyWhole(answer)) state_.CarAlpha = CarAlphaFromPercent(*percent);
  });
  AddItem(popup_, QStringLiteral("mnuTransparency"), QStringLiteral("Window Transparency"), false, [this, ask] {
    // Qt keeps the opacity as 0.0 to 1.0, the conversion works in 0 to 255 and the prompt shows
    // percent. An opacity of 0.5 becomes 128, and 128 * 100 / 255 in whole numbers offers 50; the
    // answer goes back through the same scale.
    const int32_t now = qRound(windowOpacity() * 255.0);
    const QString answer = ask(QStringLiteral("Set Transparency"), QStringLiteral("Transparency (0..100%)"),
                               QString::number(now * 100 / 255));
    // The window manager decides whether a window can be see-through at all.
    if (const auto opacity = WindowOpacityFromPercent(answer)) setWindowOpacity(*opacity / 255.0);
  });
  if (QMenu* status = popup_->findChild<QMenu*>(QStringLiteral("mnuTrackStatusMenu")))
    AddItem(status, QStringLiteral("mnuFlagTransparency"), QStringLiteral("Tranparency"), false,
            [ask] { ask(QStringLiteral("Set Transparency"), QStringLiteral("Transparency (0..100%)"), QString()); });
  AddItem(popup_, QStringLiteral("mnuCautionSpeed"), QStringLiteral("Set Caution Speed"), false, [this, ask] {
    const QString answer = ask(QStringLiteral("Caution Speed"), QStringLiteral("Full Course Caution Speed (mph)"),
                               QString::number(state_.CautionSpeed));
    // PositiveNumber comes back empty for an answer it refuses; the old speed then stays in force
    // and the user is told.
    if (const auto speed = PositiveNumber(answer))
      state_.CautionSpeed = *speed;
    else
      ui_.ShowMessage(QStringLiteral("Failed to set caution speed, please enter numeric mph"));
  });
  AddItem(popup_, QStringLiteral("mnuSmoothing"), QStringLiteral("Smoothing"), false, [this, ask, redraw] {
    // A refused answer leaves the factor as it was, and the redraw below runs in either case.
    if (const auto v = PositiveWhole(ask(QStringLiteral("Smooth Factor"), QStringLiteral("Smooth Factor"),
                                         QString::number(state_.SmoothFactor))))
      state_.SmoothFactor = *v;
    redraw();
  });
  AddItem(popup_, QStringLiteral("mnuTrackWidth"), QStringLiteral("Track Width"), false, [this, ask, redraw] {
    if (const auto v = PositiveWhole(
            ask(QStringLiteral("Track Width"), QStringLiteral("Track Width"), QString::number(state_.TrackWidth))))
      state_.TrackWidth = *v;
    redraw();
  });
  AddItem(popup_, QStringLiteral("mnuMinSpacing"), QStringLiteral("> Minimum Spacing"), false, [this, ask] {
    // Read with AnyNumber and not PositiveNumber, since the prompt gives values below 5 a meaning
    // of their own.
    if (const auto v =
            AnyNumber(ask(QStringLiteral("Minimum Spacing"), QStringLiteral("Distance between Cars. <5: auto space"),
                          QString::number(state_.MinSpacing, 'f', 2))))
      state_.MinSpacing = *v;
  });
  AddItem(popup_, QStringLiteral("mnuGPSCarSize"), QStringLiteral("GPS Car Size"), false, [this, ask] {
    const QString answer = ask(QStringLiteral("GPS Car Size"), QStringLiteral("Enter size of GPS cars in pixels"),
                               QString::number(state_.GPSSize));
    if (const auto v = AnyWhole(answer))
      state_.GPSSize = *v;
    else
      ui_.ShowMessage(QStringLiteral("'") + answer + QStringLiteral("' is not a valid integer value"));
  });
  AddItem(popup_, QStringLiteral("mnuGPSSpeedThreshold"), QStringLiteral("GPS Speed Threshold"), false, [this, ask] {
    if (const auto v = AnyNumber(ask(QStringLiteral("GPS Speed Threshold"),
                                     QStringLiteral("Enter speed below which will render GPS position"),
                                     QString::number(state_.GPSSpeedThreshold))))
      state_.GPSSpeedThreshold = *v;
  });
  AddItem(popup_, QStringLiteral("mnuBlueFlagEligible"), QStringLiteral("Blue Flag Eligible"), true, [this, ask] {
    // The item is a checkable option, and its threshold is asked for only while the option is on,
    // so switching it off brings no question. The threshold goes into the shared settings, not
    // into this map.
    if (!state_.Options.BlueFlagEligible) return;
    if (const auto v =
            AnyNumber(ask(QStringLiteral("Set Blue Flag Threshold"), QStringLiteral("Enter gap time to monitor"),
                          QString::number(CurrentSettings().BlueFlagThreshold, 'f', 3))))
      CurrentSettings().BlueFlagThreshold = *v;
  });
  // Named by its lines once a track definition was read or the lines were set.
  AddItem(popup_, QStringLiteral("mnuSetSF"), QStringLiteral("Set S/F"), false, [this, ask] {
    // Three questions in a row, each answer stored at once: the first fills LapStartLine, the
    // second LapEndLine and the third StartFinishLine. The texts are not checked here.
    context_.Session.TrackData.LapStartLine = ask(QStringLiteral("Set Track Control Line"), QStringLiteral("S/F Line"),
                                                  context_.Session.TrackData.LapStartLine);
    context_.Session.TrackData.LapEndLine = ask(QStringLiteral("Set Pit Control Line"), QStringLiteral("Pit S/F Line"),
                                                context_.Session.TrackData.LapEndLine);
    context_.Session.TrackData.StartFinishLine = ask(QStringLiteral("Set StartLine Line"), QStringLiteral("Start Line"),
                                                     context_.Session.TrackData.StartFinishLine);
    // The caption is made from the session's lines, so it can be set only after all three are
    // stored.
    Item(QStringLiteral("mnuSetSF"))->setText(SetSFCaption(context_.Session));
    SaveTrackDefinition();
    // Cleared before the layout is loaded again, so that the sections do not still count as
    // complete from the old lines when LoadTrackLayout starts.
    context_.Session.TrackData.SectionsComplete = false;
    LoadTrackLayout(context_.Session);
  });

  // The main map between the main window's map panel and a window of its own.
  if (state_.Kind == MapKind::Main)
    AddItem(popup_, QStringLiteral("mnuDockMap"), QStringLiteral("UnDock"), false, [this] { DockMap(); });

  // Loading.
  AddItem(popup_, QStringLiteral("mnuLoadMap"), QStringLiteral("Load Map"), false, [this] { LoadMap(); });
  AddItem(popup_, QStringLiteral("mnuLoadSettings"), QStringLiteral("Load Settings"), false, [this] {
    FileChoice choice;
    choice.title = QStringLiteral("Load Settings");
    choice.filter = QStringLiteral("Template File|*.ini|All Files|*.*");
    choice.proposedName = context_.SettingsFile;
    const QString file = ui_.ChooseFile(choice);
    // An empty name means no file was chosen. The chosen file is only read: context_.SettingsFile
    // stays the same, so later reads and writes that use it still go to the usual file.
    if (file.isEmpty()) return;
    IniFile ini(file);
    LoadSettings(ini);
  });
  AddItem(popup_, QStringLiteral("mnuLoadLabels"), QStringLiteral("Load Labels"), false, [this] {
    LoadDefinition(state_.Kind == MapKind::Main);
    state_.TrackChanged = true;
    FormResize();
  });
  QMenu* background = AddMenu(popup_, QStringLiteral("mnuBackground"), QStringLiteral("Background"));
  AddItem(background, QStringLiteral("mnuBackgroundImage"), QStringLiteral("Image"), false,
          [this] { SetBackgroundImage(); });
  AddItem(background, QStringLiteral("mnuClearImage"), QStringLiteral("Clear Image"), false, [this] {
    // A failed write is reported but does not stop the command: the picture is still taken off the
    // map below, and only the entry in the file may remain.
    try {
      IniFile ini(context_.SettingsFile);
      ini.DeleteKey(QStringLiteral("TrackMap"), QStringLiteral("BackgroundImage"));
      ini.UpdateFile();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("clearing the track map's background image"));
      ui_.ShowMessage(QStringLiteral("The background image could not be cleared in the settings file."));
    }
    state_.BackgroundImage.clear();
    background_ = QImage();
    state_.TrackChanged = true;
    DrawMap();
  });

  // Custom labels are added from "Labels"; the label's own popup acts on the label under the pointer.
  QMenu* labels = popup_->findChild<QMenu*>(QStringLiteral("mnuLabelsMenu"));
  AddItem(labels ? labels : popup_, QStringLiteral("mnuAddCustomLabel"), QStringLiteral("Add Custom"), false, [this] {
    QString answer = QStringLiteral("1");
    // The prompt shows how many labels exist already: with three of them it reads "Number of
    // labels to add (3+)". AddCustomLabels interprets the answer and calls back for the captions.
    ui_.InputBox(QStringLiteral("Add Custom Labels"),
                 QStringLiteral("Number of labels to add (") + QString::number(state_.LabelLocations.size()) +
                     QStringLiteral("+)"),
                 answer);
    AddCustomLabels(state_, answer, [this](const QString& title, QString& caption) {
      ui_.InputBox(title, QStringLiteral("Label"), caption);
    });
    state_.TrackChanged = true;
    FormResize();
  });
  BuildCustomLabelPopup();

  // Car choices.
  AddItem(popup_, QStringLiteral("mnuHighlightCar"), QStringLiteral("Highlight Car"), false, [this] {
    QString answer = CurrentSettings().MainOptions.TeamCars;
    // The team car is set only when the box was confirmed, so cancelling keeps the present one.
    if (ui_.InputBox(QStringLiteral("Set Team Car"), QStringLiteral("Enter Car Number"), answer)) {
      SetTeamCar(context_.Session, answer);
    }
  });
  AddItem(popup_, QStringLiteral("mnuHideCar"), QStringLiteral("Hide Car"), false, [this] { HideCarCommand(); });
  // This item comes from elsewhere in the menu's construction and only gets its command here. It
  // must have been added before this method runs, or the command is left unconnected.
  if (QAction* compare = Item(mnu::Compare2Laps))
    connect(compare, &QAction::triggered, this, [this] { Compare2Laps(); });
}

void TfrmCarTracker::BuildCustomLabelPopup() {
  labelPopup_ = new QMenu(this);
  labelPopup_->setObjectName(QStringLiteral("mnuCustomLabel"));
  // Turns the selected index into a pointer at the moment a command runs, because adding or
  // deleting labels can move the elements of the list. It gives null for -1 and for an index past
  // the end, and the commands then do nothing.
  const auto selected = [this]() -> TLabelLocations* {
    if (selectedCustomLabel_ < 0 || static_cast<size_t>(selectedCustomLabel_) >= state_.LabelLocations.size())
      return nullptr;
    return &state_.LabelLocations[size_t(selectedCustomLabel_)];
  };
  AddItem(labelPopup_, QStringLiteral("mnuEditCustomLabel"), QStringLiteral("Edit"), false, [this, selected] {
    TLabelLocations* label = selected();
    if (!label) return;
    QString caption = label->Caption;
    // The title counts from one: the label at index 0 is shown as "Custom Label 1".
    if (ui_.InputBox(QStringLiteral("Custom Label ") + QString::number(selectedCustomLabel_ + 1),
                     QStringLiteral("Label"), caption))
      label->Caption = caption;
    state_.TrackChanged = true;
    FormResize();
  });
  AddItem(labelPopup_, QStringLiteral("mnuCustomLabelOwnFont"), QStringLiteral("Font"), false,
          [this] { SetIndividualCustomFont(selectedCustomLabel_); });
  AddItem(labelPopup_, QStringLiteral("mnuDeleteCustomLabel"), QStringLiteral("Delete"), false, [this] {
    if (!DeleteCustomLabel(state_, selectedCustomLabel_)) return;
    // After a deletion the old index could stand for another label or lie past the end, so the
    // selection is dropped before anything else can use it.
    selectedCustomLabel_ = -1;
    state_.TrackChanged = true;
    FormResize();
  });
  AddItem(labelPopup_, QStringLiteral("mnuGPSLocation"), QStringLiteral("GPS Location"), false,
          [this] { mnuGPSLocationClick(); });
  // The label on a box of its own colour, or over the map again.
  AddItem(labelPopup_, QStringLiteral("mnuOpaqueCustomLabel"), QStringLiteral("Opaque Box"), false, [this, selected] {
    TLabelLocations* label = selected();
    if (!label) return;
    if (label->Opaque) {
      label->Opaque = false;
    } else {
      QColor box = ToColour(label->BoxColor);
      // Cancelling the colour leaves before anything is changed or saved. Taking the box away
      // keeps BoxColor, so the next time the dialog starts from the colour used last.
      if (!ui_.ChooseColor(box)) return;
      label->BoxColor = FromQt(box);
      label->Opaque = true;
    }
    SaveTrackDefinition();
    state_.TrackChanged = true;
    DrawMap();
  });
}

void TfrmCarTracker::OpenPopup(QPoint imageAt, QPoint global) {
  // The label is picked before the popup opens, so its commands act on the one under the click
  // even though the pointer then moves to the menu. The hit test needs image coordinates and the
  // popup global ones.
  SelectCustomLabelAt(imageAt);
  (selectedCustomLabel_ >= 0 ? labelPopup_ : popup_)->popup(global);
}

void TfrmCarTracker::LoadDefinition(bool mainMap) {
  // The definition has to be read first, because the caption set after it is built from the
  // session's lines.
  LoadTrackDefinition(state_, mainMap, DefinitionHooks());
  if (QAction* setSF = Item(QStringLiteral("mnuSetSF"))) setSF->setText(SetSFCaption(context_.Session));
}

void TfrmCarTracker::HideCarCommand() {
  QString answer;
  if (!ui_.InputBox(QStringLiteral("Hide Competitor"), QStringLiteral("Hide Competitor"), answer)) return;
  // HideCars calls this when it needs a new status for a car. The result of the box is handed
  // back, so it can tell a cancelled question from an answered one.
  HideCars(context_.Session, answer, [this](const QString& status, QString& next) {
    return ui_.InputBox(QStringLiteral("Change Car Status"), QStringLiteral("Change Car Satus (") + status + u')',
                        next);
  });
}

void TfrmCarTracker::Compare2Laps() {
  // Unticking the item also triggers this command; the option is then off and no question is
  // asked.
  if (loading_ || !state_.Options.Compare2Laps) return;
  // The dialogs below keep the event loop running, so the timer is stopped to keep its ticks from
  // drawing with only half of the comparison entered. Both the completed and the aborted path
  // reach the start at the end.
  displayTimer_.stop();
  const QString title = QStringLiteral("Compare 2 Laps");
  const auto lapQuestion = [](const QString& car) {
    return QStringLiteral(
               "Enter Lap to compare (use BL=BestLap, OPT=Optimal Lap, RL=Best Rolling Lap, CL=CurrentLap, "
               "LL=LastLap) for #") +
           car;
  };
  // The car and lap are references into the map state, so an answer is kept at once and offered
  // the next time. A blank car ends the questions and is stored as blank. With no lap stored yet,
  // OPT is offered; codes are trimmed and put in upper case, so " bl " becomes "BL".
  const auto askCar = [&](const QString& prompt, QString& car, QString& lap) {
    QString answer = car;
    ui_.InputBox(title, prompt, answer);
    car = answer.trimmed();
    if (car.isEmpty()) return false;
    QString code = lap.isEmpty() ? QStringLiteral("OPT") : lap;
    ui_.InputBox(title, lapQuestion(car), code);
    lap = code.trimmed().toUpper();
    return true;
  };
  const bool first = askCar(QStringLiteral("Enter CarNr of first car. P1=P1, X=Session Optimal. Blank to abort."),
                            state_.CompareCar1, state_.CompareLap1Code);
  // The second car is asked for only when the first was given, so one blank answer aborts the
  // whole comparison.
  const bool second =
      first && askCar(QStringLiteral("Enter CarNr of 2nd car. P1=P1, X=Session Optimal. Blank to abort."),
                      state_.CompareCar2, state_.CompareLap2Code);
  if (!first || !second) {
    // ShowChecks sets the menu marks from the options, so the option is cleared first and the tick
    // then goes with it.
    state_.Options.Compare2Laps = false;
    ShowChecks();
  }
  state_.TrackChanged = true;
  DrawMap();
  displayTimer_.start();
}

// Routes the events of the watched labels: the flag picture has its own drag, a resized label is
// checked for cover again, and pointer or key input on the map image goes to the handlers below.
// What none of these takes falls through to ToolWindow.
bool TfrmCarTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgFlag_) {
    // The flag picture is dragged where the user wants it; it stays there.
    const QEvent::Type type = event->type();
    // The event is cast only for the types known to carry a mouse event; a release is recognised
    // by its type alone and needs no position.
    const auto* mouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove ? static_cast<QMouseEvent*>(event) : nullptr;
    if (type == QEvent::MouseButtonPress && mouse->button() == ::Qt::LeftButton) {
      flagPress_ = mouse->position().toPoint();
    } else if (type == QEvent::MouseMove && flagPress_.x() >= 0) {
      // Positions are relative to the picture, which moves along, so each step shifts it by the
      // distance from the point first grabbed. Pressed at (10, 10) and now at (13, 12), it moves
      // by (3, 2), and the pointer is over the grabbed point again.
      imgFlag_->move(imgFlag_->pos() + mouse->position().toPoint() - flagPress_);
      flagDragged_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      flagPress_ = QPoint(-1, -1);
    }
    return ToolWindow::eventFilter(watched, event);
  }
  // Only input is handled here. The drawing label is compared only for input: a label being torn
  // down (its last events) is no label any more for the guarded pointer to hand out.
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize) {
    // Whether the picture still covers the label depends on the label's size, so this is settled
    // anew at each resize.
    if (auto* label = qobject_cast<QLabel*>(watched); label && label != imgFlag_) CoverLabel(*label);
    return ToolWindow::eventFilter(watched, event);
  }
  const bool input = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::KeyPress;
  // The map may be drawing into the main window's image instead of its own, so input on either
  // label is accepted.
  if (!input || (watched != imgWTrack_ && watched != drawImage_)) return ToolWindow::eventFilter(watched, event);
  switch (type) {
    // Returning false lets the label still receive the press, moves and release, while the double
    // click is consumed. For a key, the handler's result decides.
    case QEvent::MouseButtonPress: imgTrackMouseDown(*static_cast<QMouseEvent*>(event)); return false;
    case QEvent::MouseMove: imgTrackMouseMove(*static_cast<QMouseEvent*>(event)); return false;
    case QEvent::MouseButtonRelease: imgTrackMouseUp(*static_cast<QMouseEvent*>(event)); return false;
    case QEvent::MouseButtonDblClick: imgTrackDblClick(); return true;
    case QEvent::KeyPress: return imgWTrackKeyDown(*static_cast<QKeyEvent*>(event));
    default: return ToolWindow::eventFilter(watched, event);
  }
}

// Starts a drag and decides what it moves. At most one of the three drag indexes is set, tried in
// the order custom label, section label, timing line, so the earlier kind wins where two overlap.
void TfrmCarTracker::imgTrackMouseDown(const QMouseEvent& event) {
  const QPoint at = event.position().toPoint();
  lastPointer_ = at;
  dragLabel_ = dragLine_ = dragSection_ = -1;
  // With a modifier or another button no label is picked up, but lastPointer_ is already set, so
  // the moves that follow can act on the map itself.
  if (event.button() != Qt::LeftButton ||
      (event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)))
    return;
  // A plain press on a custom label or a line's temperature label picks it up.
  SelectCustomLabelAt(at);
  dragLabel_ = selectedCustomLabel_;
  if (dragLabel_ >= 0) return;
  const QFontMetrics metrics(state_.Font.Font);
  dragSection_ = SectionLabelAt(state_, TPoint{at.x(), at.y()}, [&metrics](const QString& text) {
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  });
  if (dragSection_ >= 0) {
    const TPoint corner = state_.SectionLabels[size_t(dragSection_)].Position;
    // Remembers where inside the label it was grabbed, so that its corner does not jump to the
    // pointer. Pressed at (105, 52) on a label whose corner is (100, 50), the offset is (5, 2),
    // and a move to (125, 60) puts the corner at (120, 58).
    dragGrab_ = QPoint(at.x() - corner.X, at.y() - corner.Y);
    return;
  }
  dragLine_ = FindPoint(state_, at.x(), at.y());
}

void TfrmCarTracker::imgTrackMouseMove(const QMouseEvent& event) {
  // (-1, -1) means that no press is being followed. Both coordinates must match, so a drag that
  // leaves the image at x = -1, y = 40 still goes on.
  if (lastPointer_.x() == -1 && lastPointer_.y() == -1) return;
  const QPoint at = event.position().toPoint();
  if (dragSection_ >= 0) {
    MoveSectionLabel(state_, dragSection_, TPoint{at.x() - dragGrab_.x(), at.y() - dragGrab_.y()});
    lastPointer_ = at;
    DrawMap();
    return;
  }
  if (dragLabel_ >= 0 || dragLine_ >= 0) {
    // Custom and temperature labels are stored in map coordinates, so the pointer is converted
    // before it is kept. No grab offset is applied: the stored point follows the pointer itself.
    const TPoint map = state_.Geometry.ScreenToMapPoint(TPoint{at.x(), at.y()});
    if (dragLabel_ >= 0 && static_cast<size_t>(dragLabel_) < state_.LabelLocations.size()) {
      state_.LabelLocations[size_t(dragLabel_)].X = map.X;
      state_.LabelLocations[size_t(dragLabel_)].Y = map.Y;
    } else if (context_.Session.TrackData.TimeLines.InRange(dragLine_)) {
      context_.Session.TrackData.TimeLines[dragLine_].TempLocationX = map.X;
      context_.Session.TrackData.TimeLines[dragLine_].TempLocationY = map.Y;
    }
    lastPointer_ = at;
    state_.TrackChanged = true;
    DrawMap();
    return;
  }
  // Only the distance since the last move is applied, as the geometry keeps what earlier moves
  // did. From (100, 80) to (104, 77) the step is (4, -3).
  const QPoint d = at - lastPointer_;
  const Qt::KeyboardModifiers keys = event.modifiers();
  // The geometry has its own copy of this flag, refreshed here so that the drag follows the
  // present state of the menu option.
  state_.Geometry.AutoResize = state_.Options.Autoresize;
  if (ApplyMapDrag(state_.Geometry, d.x(), d.y(), keys & Qt::ControlModifier, keys & Qt::ShiftModifier,
                   keys & Qt::AltModifier)) {
    state_.Geometry.FitTrackToWindow(LayoutSize().width(), LayoutSize().height());
    state_.TrackChanged = true;
    DrawMap();
  }
  lastPointer_ = at;
}

void TfrmCarTracker::imgTrackMouseUp(const QMouseEvent& event) {
  // A double click arrives as press, release, double click, release. The first release has already
  // ended the drag, so the last one stops here and does not run the modifier commands again.
  if (lastPointer_.x() == -1 && lastPointer_.y() == -1) return;
  // The drag ends before any message is shown, so moves that arrive while a box is open are not
  // taken for part of it.
  lastPointer_ = QPoint(-1, -1);
  if (dragLabel_ >= 0 || dragLine_ >= 0 || dragSection_ >= 0) {
    // Where a label was dropped is part of the track's definition.
    dragLabel_ = dragLine_ = dragSection_ = -1;
    try {
      // Runs for a click on a label as well, moved or not. If saving fails the user sees the
      // reason, and the label stays where it was dropped.
      SaveTrackDefinition();
    } catch (const std::exception& error) {
      ui_.ShowMessage(QString::fromUtf8(error.what()));
    }
    if (state_.Options.StayOnTop) BringPopupsToFront();
    return;
  }
  const Qt::KeyboardModifiers keys = event.modifiers();
  const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
  // Ctrl is tested first, so Ctrl+Shift refits the map and shows the GPS readout further down but
  // leaves the label places alone; only Shift without Ctrl resets them.
  if (ctrl) {
    state_.Geometry.FitTrackToWindow(LayoutSize().width(), LayoutSize().height());
    state_.TrackChanged = true;
    FormResize();
  } else if (shift) {
    // Every label back to its automatic place.
    for (int32_t i = 0; i < context_.Session.TrackData.TimeLines.Length(); ++i) {
      // Zero in both coordinates marks a label without a place of its own. Temperature and section
      // labels are reset this way; custom labels keep their places.
      context_.Session.TrackData.TimeLines[i].TempLocationX = 0;
      context_.Session.TrackData.TimeLines[i].TempLocationY = 0;
    }
    for (int32_t i = 0; i < context_.Session.TrackData.Sections.Length(); ++i) {
      context_.Session.TrackData.Sections[i].X = 0;
      context_.Session.TrackData.Sections[i].Y = 0;
    }
    state_.TrackChanged = true;
    FormResize();
  }
  if (state_.Options.StayOnTop) BringPopupsToFront();
  if (ctrl && shift) {
    // Read after the refit above, so the position belongs to the map as it is now shown. An empty
    // readout brings no message.
    const QString readout = GpsReadout(state_.Geometry, state_.BoundSession().Gps,
                                       TPoint{event.position().toPoint().x(), event.position().toPoint().y()});
    if (!readout.isEmpty()) ui_.ShowMessage(readout);
  }
}

void TfrmCarTracker::BringPopupsToFront() {
  // The clocks linked to the map sit over it; a map that stays on top would cover them.
  for (ToolWindow* clock : context_.Windows.FindAll<ClockWindows>())
    if (clock && clock->isVisible()) clock->raise();
}

void TfrmCarTracker::imgTrackDblClick() {
  // A turned outline takes up another width and height, so the map is fitted again through
  // FormResize and not just redrawn.
  state_.Geometry.Angle = NextEighthTurn(state_.Geometry.Angle);
  state_.TrackChanged = true;
  FormResize();
}

bool TfrmCarTracker::imgWTrackKeyDown(const QKeyEvent& event) {
  // Only these three modifiers count, and they are compared as an exact set, so Ctrl+Alt+G is not
  // also taken for Alt+G. A true result tells the event filter that the key was used.
  const Qt::KeyboardModifiers keys = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  const auto toggle = [this](bool TrackMapOptions::*option) {
    // The shortcut triggers the menu item instead of flipping the option, so the tick and
    // everything connected to the item follow as they do for a click.
    if (QAction* item = binder_.Item(option)) item->trigger();
    return true;
  };
  if (keys == (Qt::ControlModifier | Qt::AltModifier) && event.key() == Qt::Key_G)
    return toggle(&TrackMapOptions::GPSAllCars);
  if (keys == Qt::ControlModifier && event.key() == Qt::Key_H) {
    HideCarCommand();
    return true;
  }
  if (keys == Qt::ControlModifier && event.key() == Qt::Key_S) return toggle(&TrackMapOptions::SideBySide);
  if (keys == Qt::AltModifier && event.key() == Qt::Key_G) return toggle(&TrackMapOptions::GPS);
  if (keys == Qt::AltModifier && event.key() == Qt::Key_T) return toggle(&TrackMapOptions::HighlightTeamCars);
  return false;
}

QString TfrmCarTracker::LoadMap() {
  LoadMapHooks hooks;
  hooks.ChooseFile = [this](const QString& folder) {
    FileChoice choice;
    choice.title = QStringLiteral("Load Track Map");
    choice.filter = QStringLiteral("Map File|*.csv;*.zip|All Files|*.*");
    choice.proposedName = folder;
    const QString file = ui_.ChooseFile(choice);
    // A cancelled dialog and a name that does not exist both come back as an empty string, so the
    // command has a single case for "no file".
    return QFileInfo::exists(file) ? file : QString();
  };
  hooks.ShowMessage = [this](const QString& text) { ui_.ShowMessage(text); };
  hooks.SettingsFile = context_.SettingsFile;
  hooks.StoreMapFolder = [this](const QString& folder) {
    // The folder is only a convenience for the next time, so a failed write is logged and shown,
    // and the exception does not reach the map command.
    try {
      IniFile record(CurrentProgramIdentity().RegistryFile);
      record.WriteString(QString::fromLatin1(kApplicationSubkey), QStringLiteral("MapPath"), folder);
      record.UpdateFile();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("storing the map folder"));
      ui_.ShowMessage(QStringLiteral("The map folder could not be stored."));
    }
  };
  // Null when no main map is registered or the peer is of another class; this map then loads the
  // file itself.
  auto* main = dynamic_cast<TfrmCarTracker*>(context_.Windows.Find<TrackMapPeer>());
  const auto loadInto = [this](TfrmCarTracker* map) {
    return [this, map](const QString& file) {
      ShapeLoadHooks shape;
      shape.ShowMessage = [this](const QString& text) { ui_.ShowMessage(text); };
      shape.LoadTrackDefinition = [map] { map->LoadDefinition(true); };
      TrackOutlines& outlines = *map->State().Geometry.Outlines;
      // A file that reads without error but yields no points does not count as loaded. The target
      // map is laid out again in either case, but its missing-map note goes only on success.
      const bool loaded = ::LoadTrackPoints(outlines, context_.Session, file, shape) == ShapeLoadResult::Loaded &&
                          !outlines.TrackPoints.empty();
      if (loaded) map->State().MissingMap.clear();
      map->State().TrackChanged = true;
      map->FormResize();
      return loaded;
    };
  };
  if (state_.Kind == MapKind::Main || !main) {
    hooks.LoadPoints = loadInto(this);
  } else {
    // An extra map shows the shared outline: the main map loads it and this one refits.
    hooks.LoadPoints = loadInto(main);
    // The file name is ignored because the main map has already read the points into the outline
    // both share; this map only has to fit and draw them.
    hooks.LoadMainPoints = [this](const QString&) {
      state_.TrackChanged = true;
      FormResize();
      return true;
    };
  }
  return LoadMapCommand(context_.Session, hooks);
}

void TfrmCarTracker::SetBackgroundImage() {
  FileChoice choice;
  choice.title = QStringLiteral("Background Image");
  choice.filter = QStringLiteral("Image Files|*.bmp;*.jpg;*.gif|All Files|*.*");
  choice.proposedName = state_.BackgroundImage;
  const QString file = ui_.ChooseFile(choice);
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  const QImage picture(file);
  // QImage reports a file it cannot decode as a null image and not by an exception, so this test
  // is the check of the format.
  if (picture.isNull()) {
    background_ = QImage();
    ui_.ShowMessage(QStringLiteral("Error opening Background Image:") + file +
                    QStringLiteral(". Please check file and file format."));
    return;
  }
  background_ = picture;
  state_.BackgroundImage = file;
  // The picture is already in use at this point, so a failed write costs only the memory of it for
  // the next start.
  try {
    IniFile ini(context_.SettingsFile);
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("BackgroundImage"), file);
    ini.UpdateFile();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("storing the track map's background image"));
    ui_.ShowMessage(QStringLiteral("The background image could not be stored in the settings file."));
  }
  state_.TrackChanged = true;
  DrawMap();
}

void TfrmCarTracker::SelectCustomLabelAt(QPoint at) {
  // The caller supplies the text measurement, and it is given the font for each text because a
  // custom label can have a font of its own.
  selectedCustomLabel_ = CustomLabelAt(state_, TPoint{at.x(), at.y()}, [](const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  });
}

void TfrmCarTracker::mnuGPSLocationClick() {
  if (selectedCustomLabel_ < 0 || static_cast<size_t>(selectedCustomLabel_) >= state_.LabelLocations.size()) return;
  TLabelLocations& label = state_.LabelLocations[size_t(selectedCustomLabel_)];
  const MapGeometry& g = state_.Geometry;
  // The GPS conversion works from screen points, so the label's map position goes through the
  // screen first. No result means the map cannot be related to GPS, and the questions are skipped.
  const std::optional<GpsPosition> now =
      GpsOfScreenPoint(g, state_.BoundSession().Gps, g.MapPointToScreen(TPoint{label.X, label.Y}));
  if (!now) {
    ui_.ShowMessage(QStringLiteral("The map has no GPS calibration."));
    return;
  }
  // Fifteen significant digits is what a double holds for certain, so a longitude with three
  // digits before the point still shows twelve after it.
  QString longitude = QString::number(now->Longitude, 'g', 15), latitude = QString::number(now->Latitude, 'g', 15);
  // Cancelling the longitude skips the question for the latitude, and cancelling either leaves the
  // label where it was.
  if (!ui_.InputBox(QStringLiteral("Label GPS Location"), QStringLiteral("Enter GPS Longitude"), longitude) ||
      !ui_.InputBox(QStringLiteral("Label GPS Location"), QStringLiteral("Enter GPS Latitude"), latitude))
    return;
  const std::optional<double> lon = AnyNumber(longitude), lat = AnyNumber(latitude);
  if (!lon || !lat) {
    // Names the first answer that failed: the longitude if it is bad, even when both are, and the
    // latitude only when the longitude was read.
    ui_.ShowMessage(QStringLiteral("'") + (lon ? latitude : longitude) +
                    QStringLiteral("' is not a valid floating point value"));
    return;
  }
  // The way back runs from GPS to screen to map. The label is touched only once the whole
  // conversion has worked.
  const std::optional<TPoint> screen = ScreenPointOfGps(g, state_.BoundSession().Gps, GpsPosition{*lon, *lat});
  if (!screen) return;
  const TPoint map = g.ScreenToMapPoint(*screen);
  label.X = map.X;
  label.Y = map.Y;
  state_.TrackChanged = true;
  FormResize();
  SaveTrackDefinition();
}

namespace {

// The main window lays its map panel out again (it shows the panel only while the map draws there).
void RelayoutMainWindow(QWidget* main) {
  // The event carries the same old and new size, as only the layout work is wanted. It is posted
  // and not sent, so it is handled after the current change of dock state has finished; Qt then
  // owns and deletes the event.
  if (main) QCoreApplication::postEvent(main, new QResizeEvent(main->size(), main->size()));
}

}  // namespace

void TfrmCarTracker::DockMap() {
  if (state_.Kind != MapKind::Main) {
    // Extra and analysis maps have no place in the main window's panel, so for them the command
    // can only take a docked window out of its dock.
    if (isVisible() && Docked()) UnDock();
    return;
  }
  QAction* item = Item(QStringLiteral("mnuDockMap"));
  if (DrawsIntoMainImage()) {
    // Out of the main window into a window of its own.
    mainImage_ = drawImage_;
    // The main window's image had to be remembered just before this, because the call changes
    // drawImage_, and hideEvent needs the old label to hand the drawing back.
    DrawInto(nullptr);
    if (item) item->setText(QStringLiteral("Dock"));
    show();
    raise();
  } else {
    // Back into the main window's map panel.
    if (Docked()) UnDock();
    hide();  // the hide hands the drawing back (FormHide)
  }
  RelayoutMainWindow(context_.MainWindow);
  for (ToolWindow* clock : context_.Windows.FindAll<ClockWindows>())
    if (clock && context_.Windows.Find<NumberedWindowService>())
      context_.Windows.Find<NumberedWindowService>()->MoveLinkedWindows(*clock);
  // The image now drawn into can have another size than the one before, so the map is fitted and
  // its labels laid out again.
  state_.TrackChanged = true;
  FormResize();
}

void TfrmCarTracker::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  // Hands the drawing back only when the main map's own window really goes away. Changing window
  // flags also hides a window in Qt, hence changingFlags_. mainImage_ is null until the map has
  // been undocked once, and again after that label is destroyed. Closing the window by hand
  // therefore docks the map just as the menu command does.
  if (changingFlags_ || state_.Kind != MapKind::Main || !mainImage_ || DrawsIntoMainImage()) return;
  DrawInto(mainImage_);
  if (QAction* item = Item(QStringLiteral("mnuDockMap"))) item->setText(QStringLiteral("UnDock"));
  RelayoutMainWindow(context_.MainWindow);
  state_.TrackChanged = true;
  FormResize();
}
