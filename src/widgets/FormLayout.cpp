/*
 * Saves a window's placement, look and control states to an ini file and restores them.
 * WriteFormKeys and LoadFormLayout handle the window's own keys, in a section named after the
 * window; WalkControls then visits its named controls, and WriteComponents and ReadComponents pick
 * the keys by the kind KindOf finds. Simple controls share the window's section, while panels,
 * lists, grids and shapes have sections under their own names. Readers generally pass the present
 * value as the default, so a missing key changes nothing. The columns of a data grid go to a file
 * of their own beside the ini file.
 */
#include "widgets/FormLayout.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include "platform/Errors.h"
#include "platform/SettingsBounds.h"
#include "utils/TextRoutines.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/DockSite.h"
#include "widgets/StringGrid.h"

namespace {

// The kinds of control the files keep, in the order a control is matched against them.
enum class Kind {
  // Nothing is kept of such an object, but WalkControls still looks below it, so a named control
  // inside an unnamed holder is found.
  None,
  MenuItem,
  PopupMenu,
  CheckBox,
  Timer,
  Edit,
  RadioGroup,
  RadioButton,
  CheckList,
  Combo,
  StringGridKind,
  DrawGrid,
  Splitter,
  Panel,
  ListBox,
  ShapeKind,
  DataGridKind,
};

bool IsNamed(const QObject& object) {
  const QString name = object.objectName();
  // The object name becomes a key or a section, so an unnamed object cannot be kept. Names
  // starting with "qt_" belong to Qt's own inner parts, such as the viewport of a scroll area.
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The first match decides, so the test for a derived class has to stay ahead of the test for its
// base: a grid class built on QTableView, tested after it, would come out as a draw grid and lose
// its own handling.
Kind KindOf(QObject* object) {
  if (!IsNamed(*object)) return Kind::None;
  if (qobject_cast<QAction*>(object)) return Kind::MenuItem;
  if (qobject_cast<QMenu*>(object) || qobject_cast<QMenuBar*>(object)) return Kind::PopupMenu;
  if (qobject_cast<QCheckBox*>(object)) return Kind::CheckBox;
  if (qobject_cast<QTimer*>(object)) return Kind::Timer;
  if (qobject_cast<QLineEdit*>(object)) return Kind::Edit;
  if (qobject_cast<QButtonGroup*>(object)) return Kind::RadioGroup;
  if (qobject_cast<QRadioButton*>(object)) return Kind::RadioButton;
  if (qobject_cast<CheckListBox*>(object)) return Kind::CheckList;
  if (qobject_cast<QComboBox*>(object)) return Kind::Combo;
  if (qobject_cast<StringGrid*>(object)) return Kind::StringGridKind;
  if (qobject_cast<DataGrid*>(object)) return Kind::DataGridKind;
  if (qobject_cast<QTableView*>(object)) return Kind::DrawGrid;
  if (qobject_cast<QSplitter*>(object)) return Kind::Splitter;
  // A plain frame is a panel; frames of other classes (labels, scroll areas) are not.
  if (object->metaObject() == &QFrame::staticMetaObject) return Kind::Panel;
  if (qobject_cast<QListWidget*>(object)) return Kind::ListBox;
  if (qobject_cast<Shape*>(object)) return Kind::ShapeKind;
  return Kind::None;
}

// A window of its own, or what a dock site holds (a docked window keeps its own section).
bool IsFormRoot(const QObject* object) {
  // On a panel the docked window itself carries the mark (true), in a tab widget the page does (a
  // window pointer), so validity is tested and not the value. Undock and Release reset the mark to
  // an invalid variant, which takes a window out of this test again.
  return object->isWidgetType() &&
         (object->property(kFormRootProperty).toBool() || object->property(kDockedWindowProperty).isValid());
}

// Visits the named controls below root in creation order; child windows of their own are left out.
template <typename Visit>
void WalkControls(QObject& root, Visit&& visit) {
  for (QObject* child : root.children()) {
    if (IsFormRoot(child)) continue;
    const Kind kind = KindOf(child);
    if (kind != Kind::None) visit(child, kind);
    switch (kind) {
      case Kind::None:
      case Kind::Panel:
      case Kind::Splitter:
      case Kind::PopupMenu:
      // Menus are entered as well, so an action can be reached through its menu's list and again
      // as a child. Both visits use the same key and value, so the second changes nothing.
      case Kind::MenuItem: WalkControls(*child, visit); break;
      default: break;  // the other kinds hold only their own parts
    }
  }
}

// One bit for each style: bold and underlined gives 1 + 4 = 5, which ReadFontKeys takes apart with
// the same masks.
int FontStyleBits(const QFont& font) {
  return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

int FontPointSize(const QFont& font) {
  // Qt reports a point size of -1 for a font set in pixels. That is converted at 96 dots per inch,
  // rounding down: 16 pixels give 12 points, 13 pixels give 9.
  if (font.pointSize() > 0) return font.pointSize();
  return font.pixelSize() > 0 ? font.pixelSize() * 72 / 96 : 9;
}

QColor FontColorOf(const QWidget& widget, QPalette::ColorRole role) { return widget.palette().color(role); }

// A grid's font colour as its painters know it (a system colour stays one); other controls' from
// their palette.
TColor FontTColorOf(const QWidget& widget, QPalette::ColorRole role) {
  if (const auto* grid = qobject_cast<const StringGrid*>(&widget)) return grid->FontColor();
  return FromQColor(FontColorOf(widget, role));
}

void WriteFontKeys(IniFile& ini, const QString& section, const QWidget& widget, QPalette::ColorRole colorRole) {
  const QFont font = widget.font();
  ini.WriteString(section, QStringLiteral("FontName"), font.family());
  ini.WriteInteger(section, QStringLiteral("FontSize"), FontPointSize(font));
  ini.WriteInteger(section, QStringLiteral("FontStyle"), FontStyleBits(font));
  ini.WriteInteger(section, QStringLiteral("FontColor"), FontTColorOf(widget, colorRole));
}

// The section is the window's own for a window and the control's name for a control. The role must
// be the one WriteFontKeys was given, as it picks the colour that serves as default and for
// comparison.
void ReadFontKeys(IniFile& ini, const QString& section, QWidget& widget, QPalette::ColorRole colorRole) {
  QFont font = widget.font();
  const QString family = ini.ReadString(section, QStringLiteral("FontName"), font.family());
  const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), FontPointSize(font));
  const int style = ini.ReadInteger(section, QStringLiteral("FontStyle"), FontStyleBits(font));
  const TColor color = ini.ReadInteger(section, QStringLiteral("FontColor"), FontTColorOf(widget, colorRole));
  // An empty family or a size of zero or less leaves that part of the font as it is.
  if (!family.isEmpty()) font.setFamily(family);
  if (size > 0) font.setPointSize(SettingsPointSize(size, size));
  font.setBold(style & 1);
  font.setItalic(style & 2);
  font.setUnderline(style & 4);
  font.setStrikeOut(style & 8);
  // Set only on a real change: a font given to a widget explicitly no longer follows its parent's.
  if (font != widget.font()) {
    if (auto* grid = qobject_cast<StringGrid*>(&widget))
      grid->SetFont(font);
    else
      widget.setFont(font);
  }
  if (auto* grid = qobject_cast<StringGrid*>(&widget)) {
    grid->SetFontColor(color);
  } else if (ToQColor(color) != FontColorOf(widget, colorRole)) {
    // Some controls draw their text with WindowText and others with Text, so both roles get the
    // colour whichever one was compared.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    palette.setColor(QPalette::Text, ToQColor(color));
    widget.setPalette(palette);
  }
}

void WriteBounds(IniFile& ini, const QString& section, const QWidget& widget) {
  ini.WriteInteger(section, QStringLiteral("Top"), widget.y());
  ini.WriteInteger(section, QStringLiteral("Left"), widget.x());
  ini.WriteInteger(section, QStringLiteral("Width"), widget.width());
  ini.WriteInteger(section, QStringLiteral("Height"), widget.height());
}

void ReadBounds(IniFile& ini, const QString& section, QWidget& widget) {
  const int top = ini.ReadInteger(section, QStringLiteral("Top"), widget.y());
  const int left = ini.ReadInteger(section, QStringLiteral("Left"), widget.x());
  const int width = ini.ReadInteger(section, QStringLiteral("Width"), widget.width());
  const int height = ini.ReadInteger(section, QStringLiteral("Height"), widget.height());
  // A negative size from the file becomes 0, while a negative position is kept. Both are relative
  // to the parent, as these are child controls.
  const QRect bounds(left, top, std::max(0, width), std::max(0, height));
  if (bounds != widget.geometry()) widget.setGeometry(bounds);
}

// Placement codes of the old layout engine (0 none .. 6 custom); Qt lays out by layouts, so the
// code is kept as a property for whoever places the control.
int AlignOf(const QWidget& widget) { return widget.property("align").toInt(); }

QSplitter* AsSplitter(QObject* object) { return qobject_cast<QSplitter*>(object); }

void WriteSplitter(IniFile& ini, const QString& section, QSplitter& splitter) {
  const QString name = splitter.objectName();
  // The orientation decides which coordinate counts on loading: a vertical splitter stacks its
  // panes, so the bar's top matters there and its left in the other case.
  const bool vertical = splitter.orientation() == Qt::Vertical;
  // The bar's place in the parent, as the old splitter control stood between its panels.
  const QPoint bar = splitter.count() >= 2 ? splitter.pos() + splitter.handle(1)->pos() : splitter.pos();
  ini.WriteInteger(section, name + QStringLiteral("_Align"), vertical ? 1 : 3);
  ini.WriteInteger(section, name + QStringLiteral("_Top"), bar.y());
  ini.WriteInteger(section, name + QStringLiteral("_Left"), bar.x());
}

void ReadSplitter(IniFile& ini, const QString& section, QSplitter& splitter) {
  const QString name = splitter.objectName();
  // With fewer than two panes there is no bar between them to place.
  if (splitter.count() < 2) return;
  const bool vertical = splitter.orientation() == Qt::Vertical;
  // handle(1) is the bar between the first two panes; Qt keeps handle 0 hidden.
  const QPoint bar = splitter.pos() + splitter.handle(1)->pos();
  const int top = ini.ReadInteger(section, name + QStringLiteral("_Top"), bar.y());
  const int left = ini.ReadInteger(section, name + QStringLiteral("_Left"), bar.x());
  ini.ReadInteger(section, name + QStringLiteral("_Align"), vertical ? 1 : 3);
  // Taking off the splitter's own position turns the bar's place in the parent into the size of
  // the first pane. With the splitter at y 20 and the bar saved at 120, the first pane gets 100;
  // sizes of 80 and 220 then become 100 and 200.
  const int first = vertical ? top - splitter.y() : left - splitter.x();
  QList<int> sizes = splitter.sizes();
  const int total = sizes[0] + sizes[1];
  // A bar before the splitter's start is ignored, one already in place needs nothing, and a total
  // of 0, as in a splitter not laid out yet, leaves nothing to share out.
  if (first < 0 || first == sizes[0] || total <= 0) return;
  // The two panes share what they had together, so panes after them keep their sizes. A first size
  // of 400 out of a total of 300 gives 300 and 0.
  sizes[0] = std::min(first, total);
  sizes[1] = total - sizes[0];
  splitter.setSizes(sizes);
}

// Writes the action and whatever hangs below it into one flat section, so action names must be
// unique within a window. An unnamed action has no key, yet its submenu is still followed; a plain
// command is written as unchecked.
void SaveMenuAction(QAction& action, IniFile& ini, const QString& section) {
  if (IsNamed(action)) ini.WriteBool(section, action.objectName(), action.isChecked());
  if (QMenu* sub = action.menu())
    for (QAction* child : sub->actions()) SaveMenuAction(*child, ini, section);
}

void LoadMenuAction(QAction& action, IniFile& ini, const QString& section) {
  if (IsNamed(action)) {
    // With no key in this section the present mark is the default, which lets ReadComponents lay
    // one section over another.
    const bool checked = ini.ReadBool(section, action.objectName(), action.isChecked());
    // Setting a mark runs no handler (handlers hang on triggered, not toggled).
    if (action.isCheckable() && checked != action.isChecked()) action.setChecked(checked);
  }
  if (QMenu* sub = action.menu())
    for (QAction* child : sub->actions()) LoadMenuAction(*child, ini, section);
}

QList<QAction*> MenuActions(QObject& menu) {
  if (auto* bar = qobject_cast<QMenuBar*>(&menu)) return bar->actions();
  if (auto* popup = qobject_cast<QMenu*>(&menu)) return popup->actions();
  // Other objects have no actions to give, so the callers' loops simply do nothing.
  return {};
}

// Turns the window flags into the code that ApplyWindowFlags turns back. A tool window with the
// fixed-size hint gives 4, and 4 yields those same two flags again. Frameless is tested first
// because it decides the code whatever the window type is; a dialog gives 3 with or without the
// fixed-size hint.
int BorderStyleOf(const QWidget& form) {
  const Qt::WindowFlags flags = form.windowFlags();
  if (flags & Qt::FramelessWindowHint) return 0;
  const Qt::WindowType type = form.windowType();
  const bool fixed = flags & Qt::MSWindowsFixedSizeDialogHint;
  if (type == Qt::Tool) return fixed ? 4 : 5;
  if (type == Qt::Dialog) return 3;
  return fixed ? 1 : 2;
}

// Only staying on top is told apart: 3 when it is set, 0 otherwise.
int FormStyleOf(const QWidget& form) { return (form.windowFlags() & Qt::WindowStaysOnTopHint) ? 3 : 0; }

void ApplyWindowFlags(QWidget& form, int formStyle, int borderStyle) {
  // A docked window stays a child of its site: only a window of its own takes these.
  if (!form.isWindow()) return;
  // Equal codes must not reach setWindowFlags, which hides the window and can make the system
  // create it anew.
  if (formStyle == FormStyleOf(form) && borderStyle == BorderStyleOf(form)) return;
  Qt::WindowFlags flags;
  switch (borderStyle) {
    case 0: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case 1: flags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint; break;
    case 3: flags = Qt::Dialog; break;
    case 4: flags = Qt::Tool | Qt::MSWindowsFixedSizeDialogHint; break;
    case 5: flags = Qt::Tool; break;
    default: flags = Qt::Window; break;
  }
  if (formStyle == 3) flags |= Qt::WindowStaysOnTopHint;
  // Read before the flags change, since afterwards the window counts as hidden in either case.
  const bool visible = form.isVisible();
  form.setWindowFlags(flags);  // hides the window
  if (visible) form.show();
}

// The bounds of the normal state, also while maximised or minimised.
QRect NormalBounds(const QWidget& form) {
  if (form.isWindow() && (form.isMaximized() || form.isMinimized()) && form.normalGeometry().isValid())
    return form.normalGeometry();
  // pos() includes the window frame and size() does not, and LoadFormLayout applies them with
  // move() and resize(), which count the same way. A normal window therefore does not creep by the
  // width of its frame from one save to the next.
  return QRect(form.pos(), form.size());
}

// Serves a child window that no DockSite object holds; WriteFormKeys asks for a real site first. A
// plain frame is itself the site.
QString DockSiteOf(const QWidget& parent) {
  if (parent.metaObject() == &QFrame::staticMetaObject) return parent.objectName();
  // A tab page sits in the tab widget's own stack: the site is the first named control above.
  for (const QWidget* above = parent.parentWidget(); above; above = above->parentWidget())
    if (IsNamed(*above)) return above->objectName();
  // With no named widget above, the parent's own name is the last resort, and it may be empty.
  return parent.objectName();
}

QString DockParentClassOf(const QWidget& parent) {
  // A parent can state its class through this property, which wins over what is worked out below.
  const QVariant given = parent.property("dockParentClass");
  if (given.isValid()) return given.toString();
  if (parent.metaObject() == &QFrame::staticMetaObject) return QStringLiteral("TPanel");
  for (const QWidget* above = parent.parentWidget(); above; above = above->parentWidget())
    if (qobject_cast<const QTabWidget*>(above)) return QStringLiteral("TTabSheet");
  return QString::fromLatin1(parent.metaObject()->className());
}

void WriteComponents(QWidget& form, IniFile& ini, const QString& section) {
  // The lambda sees one control at a time. Where a key is written under the section the control
  // shares it with the window; where the control's name stands in place of the section it has one
  // of its own. ReadComponents must use the same choice for each kind.
  WalkControls(form, [&](QObject* object, Kind kind) {
    const QString name = object->objectName();
    auto* widget = qobject_cast<QWidget*>(object);
    switch (kind) {
      case Kind::MenuItem: SaveMenuAction(*qobject_cast<QAction*>(object), ini, section); break;
      case Kind::PopupMenu: SaveMenuStates(*object, ini, section); break;
      case Kind::CheckBox: ini.WriteBool(section, name, qobject_cast<QCheckBox*>(object)->isChecked()); break;
      case Kind::Timer: ini.WriteInteger(section, name, qobject_cast<QTimer*>(object)->interval()); break;
      case Kind::Edit:
        // A secret (a password) is never written with the window's settings.
        if (!object->property("secret").toBool())
          ini.WriteString(section, name, qobject_cast<QLineEdit*>(object)->text());
        break;
      case Kind::RadioGroup: {
        auto* group = qobject_cast<QButtonGroup*>(object);
        // The position in the group's button list is kept, not a button id. With no button
        // checked, indexOf finds nothing and gives -1, which ReadComponents takes as "none
        // checked".
        ini.WriteInteger(section, name, group->buttons().indexOf(group->checkedButton()));
        break;
      }
      case Kind::RadioButton: ini.WriteBool(section, name, qobject_cast<QRadioButton*>(object)->isChecked()); break;
      case Kind::CheckList: {
        auto* list = qobject_cast<CheckListBox*>(object);
        // Item texts are the keys, so the old section goes first: an item since removed would
        // otherwise stay in it and come back when ReadComponents fills an empty list from those
        // keys.
        ini.EraseSection(name);
        for (int i = 0; i < list->count(); ++i) ini.WriteBool(name, list->item(i)->text(), list->Checked(i));
        break;
      }
      case Kind::Combo: {
        auto* combo = qobject_cast<QComboBox*>(object);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        // The whole list goes into one value, with the chosen text beside it; the text finds its
        // item again even when the order has changed.
        ini.WriteString(section, name + QStringLiteral("_Items"), ComboItemsText(items));
        ini.WriteString(section, name + QStringLiteral("_Text"), combo->currentText());
        break;
      }
      case Kind::StringGridKind:
      // Only the font is kept here; the columns of a string grid go through SaveGridColumns.
      case Kind::DrawGrid: WriteFontKeys(ini, name, *widget, QPalette::Text); break;
      case Kind::Splitter: WriteSplitter(ini, section, *AsSplitter(object)); break;
      case Kind::Panel:
        WriteBounds(ini, name, *widget);
        ini.WriteInteger(
            name, QStringLiteral("Alignment"),
            widget->property("captionAlignment").isValid() ? widget->property("captionAlignment").toInt() : 2);
        WriteFontKeys(ini, name, *widget, QPalette::WindowText);
        break;
      case Kind::ListBox:
        WriteBounds(ini, name, *widget);
        ini.WriteInteger(name, QStringLiteral("Align"), AlignOf(*widget));
        WriteFontKeys(ini, name, *widget, QPalette::Text);
        break;
      case Kind::ShapeKind:
        ini.WriteInteger(name, QStringLiteral("BrushColor"), qobject_cast<Shape*>(object)->BrushColor());
        break;
      case Kind::DataGridKind: {
        auto* grid = qobject_cast<DataGrid*>(object);
        // A grid of one column is a grid not set up yet: nothing is kept of it.
        if (grid->ColumnCount() < 2) break;
        WriteBounds(ini, name, *widget);
        ini.WriteInteger(name, QStringLiteral("Align"), AlignOf(*widget));
        WriteFontKeys(ini, name, *widget, QPalette::Text);
        // The file written here also tells ReadComponents that the grid was saved at all.
        SaveDataGridLayout(*grid, DataGridLayoutFileName(form, *grid, ini));
        break;
      }
      case Kind::None: break;
    }
  });
}

void WriteFormKeys(QWidget& form, IniFile& ini, bool withBounds, bool withVisible) {
  const QString section = form.objectName();
  // A floating window may still have a parent widget, the one it floats over, so isWindow()
  // decides whether it is docked and not the parent alone.
  const QWidget* parent = form.isWindow() ? nullptr : form.parentWidget();
  ini.WriteBool(section, QStringLiteral("Docked"), parent != nullptr);
  if (const DockSite* site = DockSiteHolding(form)) {
    // A site's name is where the window docks again ("frmMain" names a panel of the main window).
    ini.WriteString(section, QStringLiteral("DockSite"), site->Name());
    ini.WriteString(section, QStringLiteral("DockParentClass"),
                    site->Tabs() ? QStringLiteral("TTabSheet") : QStringLiteral("TPanel"));
  } else if (parent) {
    ini.WriteString(section, QStringLiteral("DockSite"), DockSiteOf(*parent));
    ini.WriteString(section, QStringLiteral("DockParentClass"), DockParentClassOf(*parent));
  }
  // Without bounds the keys of an earlier save are not touched, so the file keeps the last
  // placement written.
  if (withBounds) {
    const QRect bounds = NormalBounds(form);
    ini.WriteInteger(section, QStringLiteral("Top"), bounds.top());
    ini.WriteInteger(section, QStringLiteral("Left"), bounds.left());
    ini.WriteInteger(section, QStringLiteral("Width"), bounds.width());
    ini.WriteInteger(section, QStringLiteral("Height"), bounds.height());
    ini.WriteInteger(section, QStringLiteral("FormStyle"), FormStyleOf(form));
    ini.WriteInteger(section, QStringLiteral("BorderStyle"), BorderStyleOf(form));
    // A minimised window comes back normal.
    ini.WriteInteger(section, QStringLiteral("WindowState"), form.isMaximized() ? 2 : 0);
    // The left margin stands for all four, and LoadFormLayout sets all four from it.
    ini.WriteInteger(section, QStringLiteral("BorderWidth"), form.contentsMargins().left());
  }
  WriteFontKeys(ini, section, form, QPalette::WindowText);
  ini.WriteInteger(section, QStringLiteral("Color"), FromQColor(form.palette().color(QPalette::Window)));
  // Written only when asked for, so SaveFormLayoutToIniFile leaves a Visible key already in the
  // file as it was.
  if (withVisible) ini.WriteBool(section, QStringLiteral("Visible"), form.isVisible());
  WriteComponents(form, ini, section);
}

void ReadComponents(QWidget& form, IniFile& ini, SessionUi& ui) {
  const QString section = form.objectName();
  WalkControls(form, [&](QObject* object, Kind kind) {
    const QString name = object->objectName();
    auto* widget = qobject_cast<QWidget*>(object);
    switch (kind) {
      case Kind::MenuItem:
      case Kind::PopupMenu:
        // A "Menu" section shared by the windows of a file, then the window's own keys over it.
        if (kind == Kind::MenuItem) {
          LoadMenuAction(*qobject_cast<QAction*>(object), ini, QStringLiteral("Menu"));
          LoadMenuAction(*qobject_cast<QAction*>(object), ini, section);
        } else {
          LoadMenuStates(*object, ini, QStringLiteral("Menu"));
          LoadMenuStates(*object, ini, section);
        }
        break;
      case Kind::CheckBox: {
        auto* box = qobject_cast<QCheckBox*>(object);
        const QSignalBlocker block(box);  // restoring is not a click
        box->setChecked(ini.ReadBool(section, name, box->isChecked()));
        break;
      }
      case Kind::Timer: {
        auto* timer = qobject_cast<QTimer*>(object);
        const int interval = ini.ReadInteger(section, name, timer->interval());
        // A negative interval is ignored; 0 is a valid one for QTimer.
        if (interval >= 0) timer->setInterval(interval);
        break;
      }
      case Kind::Edit: {
        auto* edit = qobject_cast<QLineEdit*>(object);
        // No signals are blocked here, so a handler on textChanged runs while the window is
        // loading.
        if (!edit->property("secret").toBool()) edit->setText(ini.ReadString(section, name, edit->text()));
        break;
      }
      case Kind::RadioGroup: {
        auto* group = qobject_cast<QButtonGroup*>(object);
        const QList<QAbstractButton*> buttons = group->buttons();
        const int index = ini.ReadInteger(section, name, buttons.indexOf(group->checkedButton()));
        // An index past the end, say 7 for three buttons, leaves the group as it is.
        if (index >= 0 && index < buttons.size()) {
          buttons[index]->setChecked(true);
        } else if (index == -1 && group->checkedButton()) {
          // An exclusive group does not let its checked button be unchecked, so exclusiveness is
          // lifted for that one call and then put back as it was.
          const bool exclusive = group->exclusive();
          group->setExclusive(false);
          group->checkedButton()->setChecked(false);
          group->setExclusive(exclusive);
        }
        break;
      }
      case Kind::RadioButton: {
        auto* button = qobject_cast<QRadioButton*>(object);
        // Qt ignores unchecking the checked button among exclusive siblings; the mark moves when
        // the button saved as checked is reached.
        button->setChecked(ini.ReadBool(section, name, button->isChecked()));
        break;
      }
      case Kind::CheckList: {
        auto* list = qobject_cast<CheckListBox*>(object);
        // A list with no items is filled from the saved item texts. A list that has items keeps
        // them and takes over only the marks, an item unknown to the file keeping its own.
        if (list->count() == 0)
          for (const QString& key : ini.Keys(name)) list->AddItem(key);
        for (int i = 0; i < list->count(); ++i)
          list->SetChecked(i, ini.ReadBool(name, list->item(i)->text(), list->Checked(i)));
        break;
      }
      case Kind::Combo: {
        auto* combo = qobject_cast<QComboBox*>(object);
        // Clearing, refilling and selecting would otherwise look like choices by the user to the
        // handlers.
        const QSignalBlocker block(combo);
        const QString items = ini.ReadString(section, name + QStringLiteral("_Items"));
        // A blank or missing list leaves the items the program put in.
        if (!items.trimmed().isEmpty()) {
          combo->clear();
          combo->addItems(ComboItemsFromText(items));
        }
        const QString text = ini.ReadString(section, name + QStringLiteral("_Text"), combo->currentText());
        // The first item equal to the text, ignoring case, is chosen; -1 means none is.
        int chosen = -1;
        for (int i = 0; i < combo->count() && chosen < 0; ++i)
          if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) chosen = i;
        // -1 clears the selection and the edit text with it, so the saved text of an editable
        // combo can only be put back after this.
        combo->setCurrentIndex(chosen);
        if (combo->isEditable() && chosen < 0) combo->setEditText(text);
        break;
      }
      case Kind::StringGridKind:
      case Kind::DrawGrid: ReadFontKeys(ini, name, *widget, QPalette::Text); break;
      case Kind::Splitter: ReadSplitter(ini, section, *AsSplitter(object)); break;
      case Kind::Panel: {
        ReadBounds(ini, name, *widget);
        const int alignment = ini.ReadInteger(
            name, QStringLiteral("Alignment"),
            widget->property("captionAlignment").isValid() ? widget->property("captionAlignment").toInt() : 2);
        // Nothing is drawn from here: the value is kept as a property, where the next save finds
        // it.
        widget->setProperty("captionAlignment", alignment);
        ReadFontKeys(ini, name, *widget, QPalette::WindowText);
        break;
      }
      case Kind::ListBox:
        ReadBounds(ini, name, *widget);
        widget->setProperty("align", ini.ReadInteger(name, QStringLiteral("Align"), AlignOf(*widget)));
        ReadFontKeys(ini, name, *widget, QPalette::Text);
        break;
      case Kind::ShapeKind: {
        auto* shape = qobject_cast<Shape*>(object);
        shape->SetBrushColor(ini.ReadInteger(name, QStringLiteral("BrushColor"), shape->BrushColor()));
        break;
      }
      case Kind::DataGridKind: {
        auto* grid = qobject_cast<DataGrid*>(object);
        const QString file = DataGridLayoutFileName(form, *grid, ini);
        // No layout file means the grid was not saved, so its bounds and font are left alone too.
        if (!QFileInfo::exists(file)) break;
        ReadBounds(ini, name, *widget);
        widget->setProperty("align", ini.ReadInteger(name, QStringLiteral("Align"), AlignOf(*widget)));
        ReadFontKeys(ini, name, *widget, QPalette::Text);
        try {
          grid->SetColumns(LoadDataGridLayout(file));
        } catch (const Exception&) {
          // A damaged layout is reported once: the file is removed so that the next start does not
          // meet it again, and the grid falls back to its default columns.
          ui.ShowMessage(name + QStringLiteral(" grid cannot be restored. Error loading ") + file);
          QFile::remove(file);
          grid->SetColumns(grid->DefaultColumns());
        }
        break;
      }
      case Kind::None: break;
    }
  });
}

}  // namespace

// Takes a single action as well as a menu or a menu bar, since WalkControls meets all of these.
void SaveMenuStates(QObject& menu, IniFile& ini, const QString& section) {
  if (auto* action = qobject_cast<QAction*>(&menu)) {
    SaveMenuAction(*action, ini, section);
    return;
  }
  for (QAction* action : MenuActions(menu)) SaveMenuAction(*action, ini, section);
}

void SaveMenuStatesToIniFile(QObject& menu, IniFile& ini, const QString& section) {
  SaveMenuStates(menu, ini, section);
  ini.UpdateFile();
}

void LoadMenuStates(QObject& menu, IniFile& ini, const QString& section) {
  if (auto* action = qobject_cast<QAction*>(&menu)) {
    LoadMenuAction(*action, ini, section);
    return;
  }
  for (QAction* action : MenuActions(menu)) LoadMenuAction(*action, ini, section);
}

// Writes Visible as well and calls UpdateFile at once. SaveFormLayoutToIniFile does neither, so a
// caller can write several windows and then update the file one time.
void SaveFormLayout(QWidget& form, IniFile& ini, bool withBounds) {
  WriteFormKeys(form, ini, withBounds, true);
  ini.UpdateFile();
}

void SaveFormLayoutToIniFile(QWidget& form, IniFile& ini, bool withBounds) {
  WriteFormKeys(form, ini, withBounds, false);
}

void LoadFormLayout(QWidget& form, IniFile& ini, SessionUi& ui) {
  const QString section = form.objectName();
  // The defaults are all read before anything is applied, because the steps below change the very
  // values they come from.
  const QRect bounds = NormalBounds(form);
  const int top = ini.ReadInteger(section, QStringLiteral("Top"), bounds.top());
  const int left = ini.ReadInteger(section, QStringLiteral("Left"), bounds.left());
  const int width = ini.ReadInteger(section, QStringLiteral("Width"), bounds.width());
  const int height = ini.ReadInteger(section, QStringLiteral("Height"), bounds.height());
  const int formStyle = ini.ReadInteger(section, QStringLiteral("FormStyle"), FormStyleOf(form));
  const int borderStyle = ini.ReadInteger(section, QStringLiteral("BorderStyle"), BorderStyleOf(form));
  const int state = ini.ReadInteger(section, QStringLiteral("WindowState"), form.isMaximized() ? 2 : 0);
  const int border = ini.ReadInteger(section, QStringLiteral("BorderWidth"), form.contentsMargins().left());

  // Comes before the bounds, as new flags give the window another frame and may hide and show it.
  ApplyWindowFlags(form, formStyle, borderStyle);
  const QRect wanted(left, top, std::max(0, width), std::max(0, height));
  // Moving and sizing have to act on the normal state, so a maximised or minimised window leaves
  // that state first. The saved state is set again further down.
  if (form.isWindow() && (form.isMaximized() || form.isMinimized())) form.setWindowState(Qt::WindowNoState);
  if (wanted != QRect(form.pos(), form.size())) {
    form.move(wanted.topLeft());
    form.resize(wanted.size());
  }
  // A negative width is ignored. Any other is applied to all four sides, though only the left one
  // is compared.
  if (border >= 0 && border != form.contentsMargins().left()) form.setContentsMargins(border, border, border, border);
  ReadFontKeys(ini, section, form, QPalette::WindowText);
  const TColor color =
      ini.ReadInteger(section, QStringLiteral("Color"), FromQColor(form.palette().color(QPalette::Window)));
  if (ToQColor(color) != form.palette().color(QPalette::Window)) {
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    form.setPalette(palette);
  }
  // Runs once the position is set, which may lie on a screen that is no longer connected, and
  // before maximising, so that the normal bounds underneath are on the desktop too.
  KeepFormOnDesktop(form);
  // A minimised state comes back normal; maximised keeps the normal bounds set above beneath it.
  if (form.isWindow() && state == 2) form.setWindowState(Qt::WindowMaximized);
  // The controls come last, when the window has its final frame, margins and font.
  ReadComponents(form, ini, ui);
}

void LimitHeightToWorkArea(QWidget& form) {
  const QScreen* screen = QGuiApplication::screenAt(form.geometry().center());
  // The centre may lie outside all screens; the screen Qt assigns to the window is used then.
  if (!screen) screen = form.screen();
  // A work area 1040 pixels high gives a limit of 1055.
  if (screen) form.setMaximumHeight(screen->availableGeometry().height() + 15);
}

// Judges by the window's top-left corner against the rectangle around all screens. On a desktop of
// 1920 by 1080 a window 400 wide at x 2500 moves to 1520 and one at x -50 moves to 0, while one at
// x 1900 stays, as its corner is still inside.
void KeepFormOnDesktop(QWidget& form) {
  if (!form.isWindow()) return;
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->geometry());
  // With no screen there is nothing to measure against.
  if (desktop.isEmpty()) return;
  const Qt::WindowStates states = form.windowState();
  // Lifted so that the position read and moved below is the normal one; the state is put back at
  // the end.
  if (states & (Qt::WindowMaximized | Qt::WindowMinimized)) form.setWindowState(Qt::WindowNoState);
  QPoint at = form.pos();
  if (at.y() < desktop.top())
    at.setY(desktop.top());
  else if (at.y() >= desktop.top() + desktop.height())
    at.setY(desktop.top() + desktop.height() - form.height());
  if (at.x() < desktop.left())
    at.setX(desktop.left());
  else if (at.x() >= desktop.left() + desktop.width())
    at.setX(desktop.left() + desktop.width() - form.width());
  if (at != form.pos()) form.move(at);
  if (states != form.windowState()) form.setWindowState(states);
}

// Row 0 holds the column titles. Columns are numbered from 0 in a section named after the grid, as
// in Col_0_Name and Col_0_Width.
void SaveGridColumns(StringGrid& grid, IniFile& ini) {
  const QString section = grid.objectName();
  for (int c = 0; c < grid.ColCount(); ++c) {
    ini.WriteString(section, QStringLiteral("Col_%1_Name").arg(c), grid.Cells(c, 0));
    ini.WriteInteger(section, QStringLiteral("Col_%1_Width").arg(c), grid.ColWidths(c));
  }
}

void LoadGridColumns(StringGrid& grid, IniFile& ini) {
  const QString section = grid.objectName();
  grid.BeginUpdate();
  // The grid's present column count rules: saved columns beyond it are ignored, and columns the
  // file does not know keep their title and width.
  for (int c = 0; c < grid.ColCount(); ++c) {
    grid.SetCells(c, 0, ini.ReadString(section, QStringLiteral("Col_%1_Name").arg(c), grid.Cells(c, 0)));
    grid.SetColWidths(c, ini.ReadInteger(section, QStringLiteral("Col_%1_Width").arg(c), grid.ColWidths(c)));
  }
  grid.EndUpdate();
}

// A form "frmA" with a grid "grdB" gives "frmA_grdB.dbg", so grids of the same name in different
// windows do not share a file.
QString DataGridLayoutFileName(const QWidget& form, const DataGrid& grid, const IniFile& ini) {
  // Beside the settings file, so that saving and loading meet in one folder whatever folder the
  // program was started from.
  const QString folder = QFileInfo(ini.FileName()).absolutePath();
  return folder + QLatin1Char('/') + form.objectName() + QLatin1Char('_') + grid.objectName() + QStringLiteral(".dbg");
}

namespace {
const QString kLayoutSection = QStringLiteral("DataGridLayout");
}

void SaveDataGridLayout(const DataGrid& grid, const QString& fileName) {
  // Starting from no file keeps old column sections out: going from 8 columns to 5 would otherwise
  // leave three behind.
  QFile::remove(fileName);
  IniFile file(fileName);
  file.WriteInteger(kLayoutSection, QStringLiteral("Version"), 1);
  file.WriteInteger(kLayoutSection, QStringLiteral("Count"), grid.ColumnCount());
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    const DataGridColumn& column = grid.Columns()[size_t(c)];
    const QString section = QStringLiteral("Column%1").arg(c);
    file.WriteString(section, QStringLiteral("Field"), column.fieldName);
    file.WriteString(section, QStringLiteral("Title"), column.title);
    file.WriteInteger(section, QStringLiteral("Width"), column.width);
  }
  file.UpdateFile();
}

// Gives back a whole layout or throws; a half-read one never reaches the grid. A count of 0 is
// valid and gives an empty list.
std::vector<DataGridColumn> LoadDataGridLayout(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) throw EInOutError(QStringLiteral("File not found: ") + fileName);
  IniFile file(fileName);
  // The defaults 0 and -1 fail the test below, so a file lacking either key is refused.
  const int version = file.ReadInteger(kLayoutSection, QStringLiteral("Version"), 0);
  const int count = file.ReadInteger(kLayoutSection, QStringLiteral("Count"), -1);
  // A column set of more than a thousand columns is no layout this program wrote.
  if (version != 1 || count < 0 || count > 1000) throw EConvertError(QStringLiteral("Not a grid layout: ") + fileName);
  std::vector<DataGridColumn> columns;
  for (int c = 0; c < count; ++c) {
    const QString section = QStringLiteral("Column%1").arg(c);
    // A missing width reads as -1 and is treated like a damaged one.
    const int width = file.ReadInteger(section, QStringLiteral("Width"), -1);
    if (!file.SectionExists(section) || width < 0)
      throw EConvertError(QStringLiteral("Column %1 of %2 is damaged").arg(c).arg(fileName));
    columns.push_back(
        {file.ReadString(section, QStringLiteral("Field")), file.ReadString(section, QStringLiteral("Title")), width});
  }
  return columns;
}

// Splits pairs of name and mask: "Text|*.txt|All|*.*" becomes two items. The loop ends only
// because NextField shortens the rest with each call.
void SetFileTypeItems(std::vector<FileTypeItem>& items, const QString& filter) {
  items.clear();
  QString rest = filter;
  while (!rest.isEmpty()) {
    FileTypeItem item;
    NextField(QStringLiteral("|"), rest, item.displayName);
    NextField(QStringLiteral("|"), rest, item.fileMask);
    items.push_back(item);
  }
}

QStringList FileTypeNameFilters(const std::vector<FileTypeItem>& items) {
  QStringList filters;
  for (const FileTypeItem& item : items) {
    // Masks are parted by semicolons in the item and by spaces in Qt's file dialogs: "Text" with
    // "*.txt;*.log" becomes "Text (*.txt *.log)".
    QString masks = item.fileMask;
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << item.displayName + QStringLiteral(" (") + masks + QLatin1Char(')');
  }
  return filters;
}

namespace {
const QString kCrLfMarker = QStringLiteral("<CRLF>");
}

// Keeps the list on a single line, as an ini value must be: "a" and "b" become "a<CRLF>b<CRLF>".
// An empty list gives an empty text, which ReadComponents takes as no saved list.
QString ComboItemsText(const QStringList& items) {
  QString text;
  for (const QString& item : items) text += item + kCrLfMarker;
  return text;
}

QStringList ComboItemsFromText(const QString& text) {
  QString lines;
  // Our own lists carry the marker after every item; a list written by hand may be "a,b,c". An item
  // holding a comma is never split when the markers are there.
  if (!text.contains(kCrLfMarker) && text.indexOf(QLatin1Char(',')) >= 1) {
    // Only a comma after the first character counts, so ",a" remains one item.
    lines = text;
    lines.replace(QLatin1Char(','), QLatin1Char('\n'));
  } else {
    lines = text;
    lines.replace(kCrLfMarker, QStringLiteral("\n"));
  }
  // "a<CRLF>b<CRLF>" splits into "a", "b" and an empty end piece, which is dropped below. An empty
  // text splits into one empty piece and so gives an empty list.
  QStringList items = lines.split(QLatin1Char('\n'));
  // A line break ends a line: the last one opens no further item.
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  return items;
}
