/*
 * Builds the main window and ties its grid, side bar, details panel and commands to the one
 * accounts table of the data module. The table's cursor is the shared state: a move in the grid
 * reaches it through GridCurrentChanged, a move of the table comes back through OnAccountsScroll,
 * and syncing_ keeps the two from answering each other. Side bar choices become the table's index
 * and filter, and RefreshGrid then brings the view up to date. Opening a file loads the layout and
 * fills the lists before the saved settings select from them; closing saves both while the table
 * is still active.
 */
#include "app/main_window.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/about_dlg.h"
#include "app/accounts_model.h"
#include "app/grid_delegate.h"
#include "app/app_globals.h"
#include "app/application_settings.h"
#include "app/dialog_buttons.h"
#include "app/data_module.h"
#include "app/edit_dlg.h"
#include "app/file_dialogs_forms.h"
#include "app/file_maintenance.h"
#include "app/grid_layout.h"
#include "app/main_grid_layout.h"
#include "app/print_report.h"
#include "app/quick_find.h"
#include "app/record_search.h"
#include "app/replace_dlg.h"
#include "app/settings_dlgs.h"
#include "app/tray_icon.h"
#include "app/url_hover.h"
#include "app/window_placement.h"
#include "base/collation.h"
#include "crypto/secure_wipe.h"
#include "engine/data_manager.h"
#include "lib/file_name_text.h"
#include "lib/string_manager.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/clipboard.h"
#include "lib/ui/design_scale.h"
#include "lib/ui/file_routines.h"
#include "lib/ui/form_placement.h"
#include "lib/ui/list_controls.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/shell.h"
#include "platform/text.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Both sizes are in design pixels and pass through Scaled before the splitter gets them.
constexpr int kDetailsWidth = 380;
constexpr int kDetailsHeight = 181;

// The details panel's items: caption and field.
struct DetailItem {
  const char* caption;
  const char* field;
};
// The order here is the order of the panel's rows: entry i fills row i of DetailDisplay. A new
// entry adds a row by itself, since the row count and the panel's height are taken from this
// array.
constexpr DetailItem kDetailItems[] = {
    {"Account Name", "Account_Name"}, {"Login ID", "Login_ID"},
    {"Password", "Password"},         {"Account Type", "Account_Type"},
    {"Category", "Category"},         {"Date Joined", "Date_Joined"},
    {"Last Edit Date", "Last_Edit_Date"}, {"URL", "URL"},
};
// Index of the URL entry above, counted from 0. It picks the row that is underlined and opens on a
// click, so it has to change if an entry is put before URL.
constexpr int kUrlItem = 7;

// Quotes a value for a filter expression and doubles each quote inside it: O'Brien becomes
// 'O''Brien'. Without the doubling, the value's own quote would end the literal early and the rest
// would be read as part of the expression.
std::string QuotedFilterValue(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Active is tested first, so IsEmpty is asked only of an open table.
bool TableNotEmpty(TAppTable& table) { return table.Active() && !table.IsEmpty(); }

}  // namespace

// The actions are made before the menus and widgets, which place them. Their handlers mention
// widgets that do not exist yet, which works because a handler runs only once its action is
// triggered. The tray comes after both, and the callbacks into the data module are set last, when
// everything they touch has been made.
TMain::TMain(TDM& dm, QStringList args, QWidget* parent)
    : QMainWindow(parent), dm_(dm), args_(std::move(args)) {
  setObjectName(kMainWindowName);
  // The design size, scaled to the font (lib/ui/design_scale.h).
  setMinimumSize(Scaled(800, font()), Scaled(556, font()));
  resize(Scaled(951, font()), Scaled(556, font()));
  SearchRec = std::make_unique<TDBSearchRec>(
      std::vector<std::string>{"Account_Name", "Login_ID", "Notes"}, this, dm_.Accounts,
      dm_.SearchTable);
  Maintenance = std::make_unique<TFileMaintenance>(*this, dm_);
  quick_find_names_ = std::make_unique<TQuickFindNames>(dm_.Accounts, "Account_Name");
  CreateActions();
  CreateMenus();
  CreateWidgets();
  Tray = std::make_unique<TMainTray>(*this, dm_);
  // The tray's commands wait too while an operation runs on the file.
  Maintenance->OnRunningChanged = [this](bool running) {
    if (QMenu* menu = Tray->popTray()) menu->setEnabled(!running);
    Tray->miRestore->setEnabled(!running);
    Tray->miExit->setEnabled(!running);
  };
  // Runs when the data module reports a move of the table's cursor. During a move that began in
  // the grid, SyncGridToCursor returns at once because syncing_ is set.
  dm_.OnAccountsScroll = [this] {
    ShowRecordDetails();
    SyncGridToCursor();
    UpdateActions();
  };
  // Nothing of a file that did not open stays in view under its message.
  dm_.OnUnopenedFileClosed = [this] {
    quick_find_names_->Clear();
    ResetGridColumns();
  };
  // Once the command that failed has returned: the window shows no file.
  dm_.OnFileClosed = [this] {
    // Queued, so it runs from the event loop, and the two conditions are tested then and not now:
    // by that time a file may be open again or a maintenance command may be running.
    QMetaObject::invokeMethod(
        this, [this] { if (!dm_.Connected() && !Maintenance->Running()) Maintenance->ShowNoFile(); },
        Qt::QueuedConnection);
  };
  // Some of what UpdateActions looks at changes without any call to this window, such as the text
  // on the clipboard. Polling four times a second keeps the buttons right in those cases.
  idle_timer_ = new QTimer(this);
  connect(idle_timer_, &QTimer::timeout, this, [this] { UpdateActions(); });
  idle_timer_->start(250);
  UpdateCaption();
  EnableDataControls(false);
  UpdateActions();
}

// The data module is held by reference and is not destroyed with the window. Its callbacks
// captured this, so they are taken back here, or a later scroll or close would call into a
// destroyed window.
TMain::~TMain() {
  dm_.OnAccountsScroll = nullptr;
  dm_.OnUnopenedFileClosed = nullptr;
  dm_.OnFileClosed = nullptr;
}

// Notes the open file and the value of its RecNo field, not the row, because the row changes with
// the sort order and filter. -1 stands for no position: no record, a table that is not in browse
// state, or no such field.
void TMain::RememberPosition() {
  RememberedFile = CurrentFile;
  RememberedRecNo = -1;
  TAppTable& accounts = dm_.Accounts;
  if (TableNotEmpty(accounts) && accounts.State() == dsBrowse) {
    if (TField* field = accounts.FindField("RecNo")) RememberedRecNo = field->AsInteger();
  }
}

void TMain::RestorePosition() {
  // File names differ by case on this system: only the same name is the
  // same file.
  if (!dm_.Accounts.Active() || RememberedRecNo == -1 || CurrentFile != RememberedFile) return;
  // Looks for the field's value, so the record is found at whatever row it now has.
  dm_.Accounts.Locate("RecNo", Variant(RememberedRecNo), {});
}

void TMain::CreateActions() {
  // Makes an action that the window owns and connects it with the window as context. The action
  // and its connection therefore last as long as the window does.
  auto make = [this](const char* caption, auto handler) {
    auto* action = new QAction(caption, this);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  actnNewFile = make("New File...", [this] { NewFile(); });
  actnOpenFile = make("Open File...", [this] {
    // The dialog starts with the open file's name or, with no file open, with the last one that
    // was opened.
    OpenUserFile(CurrentFile.empty() ? dm_.Setting("LastOpenFile") : CurrentFile);
  });
  actnCloseFile = make("Close File", [this] { CloseUserFile(); });
  actnCompactFile = make("Compact File...", [this] { Maintenance->CompactFile(); });
  actnRepairFile = make("Repair File...", [this] { Maintenance->RepairFile(); });
  actnChangePassword = make("Change Password...", [this] { Maintenance->ChangePassword(); });
  actnPrintReport = make("Print Password List...", [this] { PrintReport(*this, dm_); });
  actnBackupRestore = make("Backup/Restore...", [this] { Maintenance->BackupRestore(); });
  actnExit = make("Exit", [this] { Exit(); });
  // Alt+F4 belongs to the window manager: a close like the title bar's,
  // which may go to the tray.
  actnExit->setShortcut(QKeySequence("Ctrl+Q"));
  // The menu's captions; the tool bar's buttons read "Add" and "Edit".
  actnAddRecord = make("Add Record...", [this] { EditRecord(true); });
  actnAddRecord->setIconText("Add");
  actnAddRecord->setShortcut(QKeySequence(Qt::Key_Insert));
  actnEditRecord = make("Edit Record...", [this] { EditRecord(false); });
  actnEditRecord->setIconText("Edit");
  actnEditRecord->setShortcut(QKeySequence(Qt::Key_F2));
  actnDeleteRecord = make("Delete", [this] { DeleteRecord(); });
  // The menu shows the key; the grid takes it (eventFilter), so that Delete
  // in the quick-find edit or a dialog stays the edit's own.
  actnDeleteRecord->setShortcut(QKeySequence(Qt::Key_Delete));
  actnDeleteRecord->setShortcutContext(Qt::WidgetShortcut);
  actnFind = make("Find", [this] { RunSearch(true); });
  actnFind->setShortcut(QKeySequence("Ctrl+F"));
  actnFindNext = make("Find Next", [this] { RunSearch(false); });
  actnFindNext->setShortcut(QKeySequence(Qt::Key_F3));
  actnVisibleGridColumns = make("Visible Grid Columns...", [this] { ChooseVisibleColumns(); });
  actnEditLookupLists = make("Edit Lookup Lists...", [this] {
    if (!dm_.LookupLists.Active()) {
      ShowAppMessage(this, "Open a file to edit its lookup lists.", aikInformation);
      return;
    }
    // The lists edited in the dialog reach the file in one commit at its end.
    RunUserFileCommand(this, dm_.QuorDatabase1,
                       [this] { dm_.LookupLists.EditLookupLists(false, this); },
                       "run Edit Lookup Lists again");
    // A chosen type or category that has left the lists falls back to Show All. The filter must
    // then be built again, or the combo box would show one choice while the table still followed
    // the other.
    if (RefreshFilterCombos()) FilterChanged();
  });
  actnUpdateField = make("Update Field...", [this] { UpdateField(); });
  actnSettings = make("Settings...", [this] { ShowSettings(); });
  actnNewRecordDefaults = make("New Record Defaults...", [this] { ShowNewRecordDefaults(); });
  actnAbout = make("&About...", [this] {
    TAboutDlg dialog(this);
    ShowFormCentred(this, dialog, true);
  });
  actnHelp = make("Contents...", [this] {
    const QString help = QCoreApplication::applicationDirPath() + "/Vaultledger_Help.html";
    if (QFileInfo::exists(help))
      OpenOnDesktop(this, QUrl::fromLocalFile(help), "help file");
    else
      MessageDlg(this, "The help file could not be located.", TMessageIcon::Warning, {mrOk});
  });
  actnCopyLoginID = make("Login I.D.", [this] { CopyFieldToClipboard("Login_ID"); });
  actnCopyPassword = make("Password", [this] { CopyFieldToClipboard("Password"); });
  actnCopyUrl = make("URL", [this] { CopyFieldToClipboard("URL"); });
  actnCopyNotes = make("Notes", [this] { CopyFieldToClipboard("Notes"); });
  actnClearClipboard = make("Clear Clipboard", [this] {
    CurrentClipboard().Clear();
    UpdateActions();
  });
  actnLaunchURL = make("Launch URL", [this] { LaunchUrl(); });
  actnQuickFindNext = make("QuickFind Next", [this] { QuickFind(true, true); });
  actnQuickFindPrevious = make("QuickFind Previous", [this] { QuickFind(false, true); });
  actnClearQuickFind = make("Clear", [this] {
    // With the signals blocked, clearing the text starts no search through textChanged. That also
    // skips the UpdateActions call made there, so the quick find buttons go grey at the idle
    // timer's next tick.
    const QSignalBlocker block(edQuickFind);
    edQuickFind->clear();
  });
  actnFirst = make("First", [this] { if (dm_.Accounts.Active()) dm_.Accounts.First(); });
  actnPrior = make("Prior", [this] { if (dm_.Accounts.Active()) dm_.Accounts.Prior(); });
  actnNext = make("Next", [this] { if (dm_.Accounts.Active()) dm_.Accounts.Next(); });
  actnLast = make("Last", [this] { if (dm_.Accounts.Active()) dm_.Accounts.Last(); });
  const QStyle* s = style();
  actnFirst->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
  actnPrior->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
  actnNext->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
  actnLast->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
  actnQuickFindNext->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
  actnQuickFindPrevious->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
  actnClearQuickFind->setIcon(s->standardIcon(QStyle::SP_LineEditClearButton));

  miDetailsOnRightSide = new QAction("Details on Right Side", this);
  miDetailsOnBottom = new QAction("Details on Bottom", this);
  // An action group is exclusive by default: checking one position unchecks the other.
  auto* group = new QActionGroup(this);
  for (QAction* a : {miDetailsOnRightSide, miDetailsOnBottom}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  miDetailsOnRightSide->setChecked(true);
  // Connected to triggered, which setChecked does not send. ApplyViewSettings can thus set the
  // check mark from the saved setting without the setting being written again.
  connect(miDetailsOnRightSide, &QAction::triggered, this, [this] {
    DetailsToRight();
    SaveSetting("DetailsPosition", "Right");
  });
  connect(miDetailsOnBottom, &QAction::triggered, this, [this] {
    DetailsToBottom();
    SaveSetting("DetailsPosition", "Bottom");
  });
  miDetailsVisible = new QAction("Details Visible", this);
  miSidebarVisible = new QAction("Sidebar Visible", this);
  for (QAction* a : {miDetailsVisible, miSidebarVisible}) {
    a->setCheckable(true);
    // Checked before the connections below are made. The toggled signal would otherwise run the
    // handlers now, while the panels they show or hide do not exist yet.
    a->setChecked(true);
  }
  // Unlike triggered, toggled is also sent when code changes the check, so ApplyViewSettings
  // reaches this handler too. The value saved is then the one just read from the settings.
  connect(miDetailsVisible, &QAction::toggled, this, [this](bool on) {
    panRecDisplay->setVisible(on);
    SaveSetting("DetailsVisible", on ? "True" : "False");
  });
  connect(miSidebarVisible, &QAction::toggled, this, [this](bool on) {
    panSide->setVisible(on);
    SaveSetting("SidebarVisible", on ? "True" : "False");
  });
}

// The menus, the tool bar and the side bar share the same action objects. One setEnabled call in
// UpdateActions therefore reaches each place where a command appears.
void TMain::CreateMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addActions({actnNewFile, actnOpenFile, actnCloseFile});
  file->addSeparator();
  file->addActions({actnCompactFile, actnRepairFile, actnChangePassword});
  file->addSeparator();
  file->addActions({actnPrintReport, actnBackupRestore});
  file->addSeparator();
  file->addAction(actnExit);
  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->addActions({actnAddRecord, actnEditRecord, actnDeleteRecord});
  QMenu* search = menuBar()->addMenu("&Search");
  search->addActions({actnFind, actnFindNext});
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction(actnVisibleGridColumns);
  view->addSeparator();
  view->addActions({miDetailsOnRightSide, miDetailsOnBottom});
  view->addSeparator();
  view->addActions({miDetailsVisible, miSidebarVisible});
  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->addActions({actnEditLookupLists, actnUpdateField});
  QMenu* options = menuBar()->addMenu("&Options");
  options->addActions({actnSettings, actnNewRecordDefaults});
  QMenu* help = menuBar()->addMenu("&Help");
  help->addActions({actnHelp, actnAbout});
}

// The side bar has a fixed width, and the main area is added with a stretch of 1, so a wider
// window gives its extra room to the grid and details. The widgets get parents as they are made,
// and the parents delete them.
void TMain::CreateWidgets() {
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(4, 4, 4, 4);

  // Side bar.
  panSide = new QWidget(central);
  panSide->setFixedWidth(Scaled(221, font()));
  auto* side = new QVBoxLayout(panSide);
  side->setContentsMargins(0, 0, 0, 0);
  auto* quick = new QGroupBox("Quick Find", panSide);
  auto* quick_layout = new QHBoxLayout(quick);
  edQuickFind = new QLineEdit(quick);
  edQuickFind->setToolTip("Type the first few characters of an account name to quick find.");
  quick_layout->addWidget(edQuickFind);
  for (QAction* a : {actnClearQuickFind, actnQuickFindNext, actnQuickFindPrevious}) {
    auto* button = new QToolButton(quick);
    button->setDefaultAction(a);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quick_layout->addWidget(button);
  }
  // Each change of the text searches from the current record, that record included, so typing one
  // more letter stays put while the record still matches.
  connect(edQuickFind, &QLineEdit::textChanged, this, [this] {
    QuickFind(true, false);
    UpdateActions();
  });
  side->addWidget(quick);
  auto* options = new QGroupBox("Data View Options", panSide);
  auto* options_layout = new QVBoxLayout(options);
  cbSortOrder = new QComboBox(options);
  cbSortOrder->setToolTip("Selects the fields used to sort the account list.");
  cbAccountType = new QComboBox(options);
  cbAccountType->setToolTip("Limit the list to only accounts of the specified type.");
  cbCategory = new QComboBox(options);
  cbCategory->setToolTip("Limit the list to only accounts matching the specified category.");
  options_layout->addWidget(new QLabel("Sort Order", options));
  options_layout->addWidget(cbSortOrder);
  options_layout->addWidget(new QLabel("Account Type", options));
  options_layout->addWidget(cbAccountType);
  options_layout->addWidget(new QLabel("Category", options));
  options_layout->addWidget(cbCategory);
  // These signals come for changes made by code as well as by the user. Code that fills or sets
  // the combo boxes blocks them, so that a half-filled list neither sorts nor filters the table.
  connect(cbSortOrder, &QComboBox::currentIndexChanged, this, [this] { SortOrderChanged(); });
  connect(cbAccountType, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
  connect(cbCategory, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
  side->addWidget(options);
  auto* copy = new QGroupBox("Copy to Clipboard", panSide);
  auto* copy_layout = new QVBoxLayout(copy);
  for (QAction* a : {actnCopyLoginID, actnCopyPassword, actnCopyUrl, actnCopyNotes,
                     actnClearClipboard}) {
    auto* button = new QToolButton(copy);
    button->setDefaultAction(a);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    copy_layout->addWidget(button);
  }
  side->addWidget(copy);
  auto* launch = new QToolButton(panSide);
  launch->setDefaultAction(actnLaunchURL);
  launch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  launch->setMinimumHeight(36);
  side->addWidget(launch);
  side->addStretch();
  row->addWidget(panSide);

  // Main area: tool bar, then grid and details.
  auto* main_area = new QWidget(central);
  auto* main_layout = new QVBoxLayout(main_area);
  main_layout->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QToolBar(main_area);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->addActions({actnAddRecord, actnEditRecord, actnDeleteRecord});
  tools->addSeparator();
  tools->addActions({actnFind, actnFindNext});
  tools->addSeparator();
  tools->addActions({actnFirst, actnPrior, actnNext, actnLast});
  // Holding down Prior or Next keeps stepping through the records. First and Last reach their goal
  // in one press and need no repeat.
  for (QAction* a : {actnPrior, actnNext})
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(a)))
      button->setAutoRepeat(true);
  main_layout->addWidget(tools);

  splitMain = new QSplitter(Qt::Horizontal, main_area);
  Grid = new QTableView(splitMain);
  GridModel = new TAccountsModel(dm_.Accounts, this);
  GridModel->OnReadError = [this](const std::string& message) {
    ShowAppMessage(this,
                   "Some records of this file cannot be read:\r\n" + message +
                       "\r\n\r\nUse Repair File on it to recover what can still be read.",
                   aikError);
  };
  // Whether a column is hidden is the view's state, so the model has to ask for it here.
  GridModel->IsColumnHidden = [this](int column) { return Grid->isColumnHidden(column); };
  Grid->setModel(GridModel);
  Grid->setItemDelegate(new TGridDelegate(Grid));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setAlternatingRowColors(true);
  Grid->setWordWrap(false);
  Grid->horizontalHeader()->setSectionsMovable(true);
  Grid->horizontalHeader()->setHighlightSections(false);
  Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
  Grid->verticalHeader()->hide();
  Grid->installEventFilter(this);
  // Connected after setModel, which gives the view a new selection model; a connection made
  // earlier would be to the one it replaced.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { GridCurrentChanged(current.row()); });
  connect(Grid, &QTableView::doubleClicked, this, [this] {
    // This calls EditRecord directly and not through the action, so the action's enabled state has
    // to be tested by hand.
    if (actnEditRecord->isEnabled()) EditRecord(false);
  });

  panRecDisplay = new QWidget(splitMain);
  panRecDisplay->setMinimumWidth(150);
  auto* rec_layout = new QBoxLayout(QBoxLayout::TopToBottom, panRecDisplay);
  rec_layout->setContentsMargins(0, 0, 0, 0);
  auto* details = new QGroupBox("Account Details", panRecDisplay);
  auto* details_layout = new QVBoxLayout(details);
  DetailDisplay = new QTableWidget(static_cast<int>(std::size(kDetailItems)), 2, details);
  DetailDisplay->horizontalHeader()->hide();
  DetailDisplay->verticalHeader()->hide();
  DetailDisplay->horizontalHeader()->setStretchLastSection(true);
  DetailDisplay->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DetailDisplay->verticalHeader()->setDefaultSectionSize(DetailDisplay->fontMetrics().height() + 4);
  DetailDisplay->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DetailDisplay->setSelectionMode(QAbstractItemView::SingleSelection);
  DetailDisplay->setColumnWidth(0, 110);
  QFont bold = DetailDisplay->font();
  bold.setBold(true);
  // Each row gets an item in both columns here. ClearRecordDetails and ShowRecordDetails use
  // item(i, 1) without a null test and depend on that.
  for (int i = 0; i < static_cast<int>(std::size(kDetailItems)); ++i) {
    DetailDisplay->setItem(i, 0, new QTableWidgetItem(kDetailItems[i].caption));
    auto* value = new QTableWidgetItem;
    value->setFont(bold);
    DetailDisplay->setItem(i, 1, value);
  }
  QFont link = bold;
  link.setUnderline(true);
  DetailDisplay->item(kUrlItem, 1)->setFont(link);
  DetailDisplay->item(kUrlItem, 1)->setForeground(Qt::blue);
  // A click on the URL row opens the address if it can be launched. A click on any row then hands
  // the focus back to the grid, so the keys go on working on the list of accounts.
  auto url_click = [this](int row, int) {
    if (row == kUrlItem && actnLaunchURL->isEnabled()) LaunchUrl();
    Grid->setFocus();
  };
  connect(DetailDisplay, &QTableWidget::cellClicked, this, url_click);
  DetailDisplay->installEventFilter(this);
  connect(DetailDisplay, &QTableWidget::cellDoubleClicked, this, url_click);
  new TUrlHover(*DetailDisplay, kUrlItem,
                [](const QString& text) { return IsUrl(text.toStdString()); });
  DetailDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DetailDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll bars are off, so the table must be tall enough for its rows. With rows of 20 pixels
  // and a frame of 1, the 8 rows need 8 * 20 + 2 * 1 = 162 pixels.
  DetailDisplay->setFixedHeight(DetailDisplay->verticalHeader()->defaultSectionSize() *
                                    DetailDisplay->rowCount() +
                                2 * DetailDisplay->frameWidth());
  details_layout->addWidget(DetailDisplay);
  details->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  rec_layout->addWidget(details);
  auto* notes = new QGroupBox("Notes", panRecDisplay);
  auto* notes_layout = new QVBoxLayout(notes);
  chkWordWrap = new QCheckBox("Word Wrap", notes);
  chkWordWrap->setChecked(true);
  reNotes = new QPlainTextEdit(notes);
  reNotes->setReadOnly(true);
  // The box was checked before this connection was made; that agrees with the edit, whose default
  // mode already wraps at the widget's width.
  connect(chkWordWrap, &QCheckBox::toggled, this, [this](bool on) {
    reNotes->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  notes_layout->addWidget(chkWordWrap);
  notes_layout->addWidget(reNotes);
  rec_layout->addWidget(notes);
  // When the window is resized the grid takes the change in size, and the details keep theirs as
  // far as they can.
  splitMain->setStretchFactor(0, 1);
  splitMain->setStretchFactor(1, 0);
  splitMain->setSizes({Scaled(560, font()), Scaled(kDetailsWidth, font())});
  main_layout->addWidget(splitMain, 1);
  row->addWidget(main_area, 1);
  setCentralWidget(central);
  statusBar()->show();
}

// Caption, enabling --------------------------------------------------------------

void TMain::UpdateCaption() {
  // An empty CurrentFile means that no file is open, so the title is the program's name alone;
  // otherwise the file's name without its extension follows in brackets.
  if (CurrentFile.empty())
    setWindowTitle(kAppTitle);
  else
    setWindowTitle(QString::fromStdString(std::string(kAppTitle) + " - [" +
                                          ExtractFileNameNoExt(CurrentFile) + "]"));
}

void TMain::EnableDataControls(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{edQuickFind, cbSortOrder, cbAccountType,
                                                    cbCategory, DetailDisplay, reNotes})
    w->setEnabled(enabled);
}

void TMain::UpdateActions() {
  // A running maintenance command keeps every command disabled.
  if (Maintenance && Maintenance->Running()) return;
  // The states are worked out afresh from the table, the edit and the clipboard, not kept up to
  // date piece by piece. The idle timer calls this four times a second, so what is added here
  // should stay cheap.
  TAppTable& accounts = dm_.Accounts;
  const bool active = accounts.Active();
  const bool not_empty = TableNotEmpty(accounts);
  const bool connected = dm_.Connected();
  // Trimmed as QuickFind trims it: a text of blanks searches for nothing and leaves the buttons
  // off.
  const bool quick_text = !Trim(edQuickFind->text().toStdString()).empty();
  actnCloseFile->setEnabled(active);
  actnCompactFile->setEnabled(active);
  actnRepairFile->setEnabled(true);  // any file, open or not
  actnChangePassword->setEnabled(active);
  actnPrintReport->setEnabled(active);
  actnBackupRestore->setEnabled(true);
  actnAddRecord->setEnabled(active);
  actnEditRecord->setEnabled(active && not_empty);
  // QuickFindBusy keeps Delete off while a quick find is at work and may be moving the cursor to
  // another record.
  actnDeleteRecord->setEnabled(connected && not_empty && !QuickFindBusy);
  actnFind->setEnabled(connected && not_empty);
  // Find Next repeats the last search, so it needs a text that an earlier Find has left behind.
  actnFindNext->setEnabled(actnFind->isEnabled() && !SearchRec->SearchText.empty());
  actnVisibleGridColumns->setEnabled(active);
  actnUpdateField->setEnabled(active && not_empty);
  actnNewRecordDefaults->setEnabled(active && dm_.LookupLists.Active());
  const bool can_edit = actnEditRecord->isEnabled();
  actnCopyLoginID->setEnabled(CanCopyField("Login_ID"));
  actnCopyPassword->setEnabled(CanCopyField("Password"));
  actnCopyUrl->setEnabled(CanCopyField("URL"));
  actnCopyNotes->setEnabled(CanCopyField("Notes"));
  actnClearClipboard->setEnabled(CurrentClipboard().HasText());
  // FieldText gives an empty text unless the table is in browse state, and that counts as no URL,
  // so Launch URL is off at such times.
  actnLaunchURL->setEnabled(active && not_empty && IsUrl(FieldText("URL", false)));
  actnQuickFindNext->setEnabled(can_edit && quick_text);
  actnQuickFindPrevious->setEnabled(can_edit && quick_text);
  actnClearQuickFind->setEnabled(active && quick_text);
  for (QAction* a : {actnFirst, actnPrior, actnNext, actnLast}) a->setEnabled(not_empty);
}

// Reads one field of the current record: its display text when masked is set, as for the details
// panel, else its value, as for the notes and the URL to open. No open table, no record, a state
// other than browse or an unknown field gives an empty text, so callers need no checks of their
// own.
std::string TMain::FieldText(const char* field_name, bool masked) {
  TAppTable& accounts = dm_.Accounts;
  if (!TableNotEmpty(accounts) || accounts.State() != dsBrowse)
    return {};
  TField* field = accounts.FindField(field_name);
  if (field == nullptr) return {};
  return masked ? field->DisplayText() : field->AsString();
}

// A null field has nothing to copy. CopyFieldToClipboard asks again when its command runs, since
// the action's state may be as old as the last timer tick.
bool TMain::CanCopyField(const char* field_name) {
  if (!(dm_.Accounts.Active() && TableNotEmpty(dm_.Accounts))) return false;
  TField* field = dm_.Accounts.FindField(field_name);
  return field != nullptr && !field->IsNull();
}

// Details ------------------------------------------------------------------------

void TMain::ClearRecordDetails() {
  for (int i = 0; i < DetailDisplay->rowCount(); ++i) {
    DetailDisplay->item(i, 1)->setText({});
    // The hint goes along with the text, or the last record's URL would still show over an empty
    // cell.
    DetailDisplay->item(i, 1)->setToolTip({});
  }
  reNotes->clear();
}

void TMain::ShowRecordDetails() {
  // Clearing comes first, so that each early way out leaves an empty panel and not the details of
  // the record shown before.
  ClearRecordDetails();
  if (!dm_.Connected() || !TableNotEmpty(dm_.Accounts)) return;
  try {
    for (int i = 0; i < static_cast<int>(std::size(kDetailItems)); ++i) {
      const std::string text = FieldText(kDetailItems[i].field, true);
      DetailDisplay->item(i, 1)->setText(QString::fromStdString(text));
    }
    // The URL may be wider than the panel: its hint shows it whole.
    if (QTableWidgetItem* url = DetailDisplay->item(kUrlItem, 1); !url->text().isEmpty())
      url->setToolTip(IsUrl(url->text().toStdString()) ? "Click to open " + url->text()
                                                        : url->text());
    // Plain text, never rich text.
    reNotes->setPlainText(QString::fromStdString(FieldText("Notes", false)));
  } catch (const std::exception&) {
    ClearRecordDetails();  // a damaged record shows nothing; the grid reports it
  }
}

// Grid and cursor -----------------------------------------------------------------

void TMain::GridCurrentChanged(int row) {
  // syncing_ is set when SyncGridToCursor made this change itself: the table is then already at
  // the record. Row -1 means that the grid has no current row.
  if (syncing_ || row < 0 || !dm_.Accounts.Active()) return;
  // Grid rows count from 0 and record numbers from 1, so row 4 is record 5.
  if (dm_.Accounts.RecNo() == row + 1) return;
  // Moving the cursor makes the data module report a scroll, which would select the same row in
  // the grid again. The flag cuts that loop.
  syncing_ = true;
  try {
    dm_.Accounts.SetRecNo(row + 1);
  } catch (...) {
    // A failed move must give the flag back too. Left set, it would make both directions return at
    // once from then on, and the grid and the table would drift apart.
    syncing_ = false;
    throw;
  }
  syncing_ = false;
  ShowRecordDetails();
}

void TMain::SyncGridToCursor() {
  if (syncing_ || !dm_.Accounts.Active()) return;
  // Record 1 is row 0. An empty table gives -1, which the test below turns away, so the grid's
  // selection is left alone.
  const int row = dm_.Accounts.IsEmpty() ? -1 : dm_.Accounts.RecNo() - 1;
  // Selecting the row below sends currentRowChanged, and with the flag set GridCurrentChanged
  // ignores it.
  syncing_ = true;
  if (row >= 0 && row < GridModel->rowCount()) {
    // Only the rows scroll: the current row moves into view, and the
    // columns stay where the user left them (the current column if it is
    // in view, else the leftmost one in view).
    QScrollBar* horizontal = Grid->horizontalScrollBar();
    // Noted because scrollTo may also scroll sideways to bring the cell into view; the value is
    // set back after that call.
    const int scrolled = horizontal->value();
    int column = Grid->currentIndex().isValid() ? Grid->currentIndex().column() : -1;
    const int left = column < 0 ? -1 : Grid->columnViewportPosition(column);
    // A column is out of view when it starts at or past the right edge or ends at or before the
    // left one. In a viewport 500 pixels wide, a column 100 wide is out at 500 and at -100, but
    // partly in view at 480 and at -80.
    if (column < 0 || Grid->isColumnHidden(column) || left >= Grid->viewport()->width() ||
        left + Grid->columnWidth(column) <= 0)
      column = std::max(Grid->columnAt(0), 0);
    const QModelIndex index = GridModel->index(row, column);
    Grid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(index);
    horizontal->setValue(scrolled);
  }
  syncing_ = false;
}

void TMain::RefreshGrid() {
  // The model hears of the new rows first, because SyncGridToCursor tests the cursor's row against
  // the model's row count and passes over a row the model does not have.
  GridModel->RowsChanged();
  SyncGridToCursor();
  ShowRecordDetails();
  UpdateActions();
  // The quick find's names and grid positions follow the change once the
  // window is idle, not at the next keystroke.
  if (!quick_find_prepare_pending_) {
    // Several refreshes in one command, such as a new filter followed by the refresh after an
    // edit, ask for one preparation between them. The flag is cleared before Prepare runs, so a
    // refresh after that can ask for another.
    quick_find_prepare_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      quick_find_prepare_pending_ = false;
      try {
        quick_find_names_->Prepare();
      } catch (const std::exception&) {
        // A damaged page: the grid says so; a keystroke tries again.
      }
    });
  }
}

void TMain::ResetGridColumns() {
  // Without an open table, as after a close, this reset and the refresh at the end are the whole
  // work; the columns are set up from the fields only when there are any.
  GridModel->Reset();
  TAppTable& accounts = dm_.Accounts;
  if (accounts.Active()) {
    for (int c = 0; c < GridModel->columnCount(); ++c) {
      // Fields count from 1 and columns from 0, so column 0 belongs to field 1.
      TField* field = accounts.FieldByNumber(c + 1);
      if (field != nullptr && !field->Visible()) {
        // A column hidden from the start has never had a width in the view. Its field's width is
        // kept here for SetColumnVisible to use if the user shows the column.
        GridModel->HiddenWidths[c] = field->DisplayWidth();
        Grid->setColumnHidden(c, true);
      } else {
        Grid->setColumnHidden(c, false);
      }
    }
  }
  RefreshGrid();
}

// File commands -------------------------------------------------------------------

void TMain::OpenUserFile(std::string file_name) {
  // Result of the dialog step: 1 for a file opened, 0 for giving up, 2 for asking again.
  int r;
  do {
    r = ShowOpenFileDialog(file_name);
  } while (r == 2);
  // After a cancelled dialog the file opened before is still connected, so its controls stay
  // enabled. They go off if that file was closed and the chosen one did not open.
  EnableDataControls(r == 1 || dm_.Connected());
  if (r == 1) {
    CurrentFile = file_name;
    // The layout comes before the settings because it fills the sort order and filter lists from
    // which ApplyViewSettings selects the saved choices.
    LoadGridLayout();
    LastFolder = fs::path(file_name).parent_path().string();
    SaveSetting("LastOpenFile", file_name);
    ApplyViewSettings(true);
    // Goes to the first record last, since the sorting and filtering just done keep the record
    // that was current.
    dm_.Accounts.First();
  }
  // A cancelled open leaves the open file, its name and the caption alone.
  UpdateCaption();
  UpdateActions();
}

// Returns 1 when the chosen file is open, 0 when the user cancels or asking again is no use, and 2
// to have the caller show the dialog again. file_name changes only on success, so another round
// starts from the name given at first.
int TMain::ShowOpenFileDialog(std::string& file_name) {
  TOpenFileDlg dialog(this);
  dialog.InitialDir = LastFolder;
  dialog.Filter = TDM::GetFileFilter();
  dialog.DefaultExt = kUserFileExt;
  dialog.FileName = file_name;
  if (ShowFormCentred(this, dialog, true) != mrOk) return 0;
  // The open file is closed only after OK, so that cancelling the dialog costs nothing.
  if (dm_.Connected()) CloseUserFile();
  if (dm_.OpenUserFile(dialog.FileName, dialog.Password, false, this)) {
    file_name = dialog.FileName;
    return 1;
  }
  // A damaged file is not asked for again.
  return dm_.LastOpenResult() == odrDamaged || dm_.LastOpenResult() == odrOldFormat ? 0 : 2;
}

// Closes the open file, moves a file already at the chosen name aside, and then creates the new
// one. A failure is undone in reverse: what was created is removed, the old file gets its name
// back, and the file that was open is opened again. One message then tells the cause and the
// outcome.
void TMain::NewFile() {
  TNewFileDlg dialog(this);
  dialog.InitialDir = LastFolder;
  dialog.Filter = TDM::GetFileFilter();
  dialog.DefaultExt = kUserFileExt;
  dialog.DefaultFolder = UserFilesFolder;
  if (ShowFormCentred(this, dialog, true) != mrOk) return;
  const std::string name = dialog.FileName;
  // The dialog wipes its password when it goes, after this command.
  const std::string& password = dialog.Password;
  // A new file that cannot be made leaves the window as it was: the file
  // open now is opened again, with its password, at its record.
  const std::string open_file = dm_.Connected() ? CurrentFile : std::string();
  // Read, like the file name before it, while the file is still open: CloseUserFile clears
  // CurrentFile, and reopening needs both.
  std::string open_password = dm_.Connected() ? dm_.QuorDatabase1.Password() : std::string();
  // Tied to the scope, so that it covers the early return below as well as the end of the method.
  TWipeAtExit wipe{&open_password};
  // What a failure's message adds of that file: nothing once it is open again.
  const auto open_again = [&]() -> std::string {
    // An empty result means there is nothing to add, because no file was open or because it is
    // open again.
    if (open_file.empty() || Maintenance->Reopen(open_file, open_password, true)) return {};
    return "The file that was open, \"" + open_file + "\", was closed; open it again once the "
           "cause is mended.";
  };
  // A failure to write the old file as it closes is said once: alone when
  // the new file is made, else left to the creation's one message (the old
  // file then opens again at its last commit, or that message says it was
  // closed).
  std::string close_failure;
  if (dm_.Connected()) {
    // The position is noted before the close, which clears CurrentFile. Passing false makes
    // CloseUserFile return its failure without showing it.
    RememberPosition();
    close_failure = CloseUserFile(false);
  }
  std::string backup;
  std::error_code error;
  if (fs::exists(name, error)) {
    // The temporary name is asked for in the file's own folder, since a rename cannot move a file
    // from one file system to another.
    const std::string folder = fs::path(name).parent_path().string();
    // Linux lets a file held open elsewhere be renamed: ask first.
    backup = IsFileInUse(name) ? std::string() : GetUniqueTempFileName(folder);
    if (!backup.empty()) fs::rename(name, backup, error);
    // An empty name means that the file is in use or no temporary name was found; error means that
    // the rename failed. In each case the old file keeps its name and nothing is created.
    if (backup.empty() || error) {
      const std::string outcome = open_again();
      MessageDlg(this,
                 "Cannot overwrite file: In use by another process." +
                     (outcome.empty() ? outcome : "\r\n\r\n" + outcome),
                 TMessageIcon::Error, {mrOk});
      return;
    }
  }
  if (dm_.OpenUserFile(name, password, true, this)) {
    // The old file is deleted only now, when the new one has been created and opened; until then
    // it can still be put back.
    if (!backup.empty()) fs::remove(backup, error);
    CurrentFile = name;
    LoadGridLayout();
    LastFolder = fs::path(name).parent_path().string();
    SaveSetting("LastOpenFile", name);
    ApplyViewSettings(true);
    dm_.Accounts.First();
    if (!close_failure.empty()) ShowAppMessage(this, close_failure, aikError);
  } else {
    CurrentFile.clear();
    // The data module left no file behind; the cause goes in the one message
    // (read before the old file opens again).
    const std::string cause = dm_.CreateFailure();
    std::string outcome;
    if (!backup.empty()) {
      // Put the old file back; name the backup only when that fails too.
      fs::remove(name, error);
      error.clear();
      // The name must be free of what the failed creation may have left, so that is removed first.
      // The error is cleared in between, so that what is tested next is the outcome of this rename
      // and not of that removal.
      fs::rename(backup, name, error);
      outcome = error ? "The file that was to be replaced was renamed to:\r\n" + backup
                      : "The old file was kept as it was.";
    }
    // Comes after the rename back, because the file that was open may be the very one that was to
    // be replaced, and it can be opened only under its own name.
    const std::string reopened = open_again();
    if (!reopened.empty()) outcome += (outcome.empty() ? "" : "\r\n\r\n") + reopened;
    MessageDlg(this,
               FileFailureMessage("There was an error when attempting to create the file.", name,
                                  cause, outcome),
               TMessageIcon::Error, {mrOk});
  }
  EnableDataControls(dm_.Connected());
  UpdateCaption();
  UpdateActions();
}

std::string TMain::CloseUserFile(bool say_failure) {
  // The side bar and the layout are saved before the file closes, as both methods do nothing once
  // the table is inactive.
  SaveSideBarSettings();
  SaveGridLayout();
  ClearRecordDetails();
  CurrentFile.clear();
  const std::string failure = dm_.CloseUserFile();
  // The names were read from the table just closed and must not answer a search in the next file.
  quick_find_names_->Clear();
  {
    const QSignalBlocker block(edQuickFind);
    edQuickFind->clear();
  }
  ResetGridColumns();
  EnableDataControls(false);
  UpdateCaption();
  // With say_failure false the message is left to the caller, as in NewFile, which joins it with
  // its own outcome.
  if (say_failure && !failure.empty()) ShowAppMessage(this, failure, aikError);
  return failure;
}

bool TMain::AskCurrentPassword(std::string& password) {
  TCurrentPasswordDlg dialog(this);
  dialog.Password = password;
  // The password was put in by code, so the dialog is told to set its OK button to match.
  dialog.UpdateOK();
  if (ShowFormCentred(this, dialog, true) != mrOk) return false;
  // The caller's password changes only on OK; after a cancel it is as it was.
  password = dialog.Password;
  return true;
}

bool TMain::AskNewPassword(std::string& password) {
  TChangePasswordDlg dialog(this);
  // Two entries that differ count as a cancel, and the caller's password is not touched.
  if (ShowFormCentred(this, dialog, true) != mrOk || dialog.Password != dialog.Password2)
    return false;
  password = dialog.Password;
  return true;
}

// View -----------------------------------------------------------------------------

void TMain::LoadGridLayout() {
  if (!dm_.Accounts.Active()) return;
  ResetGridColumns();
  TMainGridLayout layout(*Grid, *GridModel);
  // The widths are set in three steps, each able to override the one before: the list of field
  // widths, the least width for a date with a time, and last the saved layout, so that widths the
  // user chose win.
  SetGridColumnWidths(layout, dm_.shFieldDisplayWidths, 80);
  // The 80 design pixels of a date column were drawn for a date alone: a
  // date with its time gets the width it needs, so that no date is cut.
  const int date_time = Unscaled(Grid->fontMetrics().horizontalAdvance("0000-00-00 00:00:00") +
                                     3 * Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                                     8,
                                 Grid->font());
  for (size_t i = 0; i < layout.ColumnCount(); ++i) {
    const TField* field = dm_.Accounts.FindField(layout.Column(i).field_name);
    if (field != nullptr && field->DataType() == ftDateTime && layout.Column(i).width < date_time)
      layout.SetColumnWidth(i, date_time);
  }
  // The vl:: is needed: inside the class the plain name finds this method and hides the free
  // function of the same name.
  if (dm_.GridIni) vl::LoadGridLayout(layout, *dm_.GridIni, kMainGridOptions);
  LoadSortOrders();
  RefreshFilterCombos();
}

void TMain::SaveGridLayout() {
  if (!dm_.Accounts.Active() || !dm_.GridIni) return;
  TMainGridLayout layout(*Grid, *GridModel);
  try {
    vl::SaveGridLayout(layout, *dm_.GridIni);
  } catch (const std::exception&) {
    // The layout is a convenience: a settings folder that cannot be written
    // must not stop the file from closing.
  }
}

void TMain::LoadSortOrders() {
  // Adding the first item to an empty combo box changes its current index, which would sort the
  // table in the middle of loading.
  const QSignalBlocker block(cbSortOrder);
  cbSortOrder->clear();
  if (!dm_.Accounts.Active()) return;
  std::vector<std::string> names = dm_.Accounts.IndexNames();
  // The test for an empty list matters, as erasing begin() of an empty vector is undefined.
  if (!names.empty()) names.erase(names.begin());  // the record-id index
  for (const std::string& name : names) cbSortOrder->addItem(QString::fromStdString(name));
  if (cbSortOrder->count() > 0) cbSortOrder->setCurrentIndex(0);
}

// Fills the list again and tries to keep the choice by its text. Returns true when that text is
// gone and the first item was chosen instead; the caller must then filter again, since the signals
// are blocked here. On the first fill the old text is empty and found nowhere, so the result is
// true as well.
bool TMain::RefreshFilterCombo(QComboBox& combo, const std::string& list_name) {
  const QString selected = combo.currentText();
  const QSignalBlocker block(&combo);
  combo.clear();
  TBrxStringList items;
  items.Add("Show All");
  if (dm_.LookupLists.Active()) {
    try {
      dm_.LookupLists.GetLookupList(list_name, items, false, "Show All");
    } catch (const std::exception&) {
      // A reading that failed halfway may have left some items, so the list starts over with Show
      // All alone.
      items.Clear();
      items.Add("Show All");
    }
  }
  for (const std::string& item : items.Lines()) combo.addItem(QString::fromStdString(item));
  // MatchFixedString compares the whole text without regard to case, so a choice survives when
  // only its capitals were changed.
  const int index = combo.findText(selected, Qt::MatchFixedString);
  if (index >= 0) {
    combo.setCurrentIndex(index);
    return false;
  }
  if (combo.count() > 0) combo.setCurrentIndex(0);
  return true;
}

bool TMain::RefreshFilterCombos() {
  // Both calls are made before their results are joined. Written straight into the || below, a
  // lost account type would skip the category's list and leave it stale.
  const bool type_lost = RefreshFilterCombo(*cbAccountType, "Account_Type");
  const bool category_lost = RefreshFilterCombo(*cbCategory, "Category");
  return type_lost || category_lost;
}

void TMain::ApplyViewSettings(bool refresh) {
  // The masks are set before the refresh, because the grid and the details panel draw their texts
  // again under them.
  dm_.MaskLoginIDOn = dm_.BoolSetting("MaskLoginID");
  dm_.MaskPasswordOn = dm_.BoolSetting("MaskPassword");
  if (refresh) {
    GridModel->RowsChanged();  // the masked texts may have changed
    ShowRecordDetails();
  }
  if (StringManager.SameText(dm_.Setting("DetailsPosition"), "Bottom")) {
    miDetailsOnBottom->setChecked(true);
    DetailsToBottom();
  }
  miDetailsVisible->setChecked(dm_.BoolSetting("DetailsVisible"));
  // Set directly as well, since setChecked sends no signal when the check does not change, and the
  // handler that shows the panel would not run.
  panRecDisplay->setVisible(miDetailsVisible->isChecked());
  miSidebarVisible->setChecked(dm_.BoolSetting("SidebarVisible"));
  panSide->setVisible(miSidebarVisible->isChecked());
  {
    // Blocked so that three selections do not sort and filter the table three times; the two calls
    // below do it once.
    const QSignalBlocker b1(cbSortOrder), b2(cbAccountType), b3(cbCategory);
    SelectComboItemByText(*cbSortOrder, Trim(dm_.Setting("SortOrder")), 0);
    SelectComboItemByText(*cbAccountType, Trim(dm_.Setting("AccountType")), 0);
    SelectComboItemByText(*cbCategory, Trim(dm_.Setting("Category")), 0);
  }
  // This and FilterChanged return at once without an open table, so the settings can also be
  // applied at startup with no file.
  SortOrderChanged();
  FilterChanged();
  Tray->ApplyTrayIconSetting();
}

void TMain::DetailsToBottom() {
  splitMain->setOrientation(Qt::Vertical);
  // Under the grid the panel is wide and low, so the details and notes go side by side;
  // DetailsToRight stacks them again.
  if (auto* box = qobject_cast<QBoxLayout*>(panRecDisplay->layout()))
    box->setDirection(QBoxLayout::LeftToRight);
  const int details = Scaled(kDetailsHeight, font());
  // A splitter shares its space out in proportion to these numbers, so they need not add up to its
  // height. At scale 1, a window 556 high asks for 375 for the grid and 211 for the details.
  splitMain->setSizes({height() - details, details + Scaled(30, font())});
}

void TMain::DetailsToRight() {
  splitMain->setOrientation(Qt::Horizontal);
  if (auto* box = qobject_cast<QBoxLayout*>(panRecDisplay->layout()))
    box->setDirection(QBoxLayout::TopToBottom);
  const int details = Scaled(kDetailsWidth, font());
  // At scale 1, a splitter 900 pixels wide gives the grid 900 - 380 = 520.
  splitMain->setSizes({splitMain->width() - details, details});
}

void TMain::SaveSetting(const char* name, const std::string& value) {
  // The value is in force even if the file cannot be written: the failure is shown as a warning
  // and the session goes on with the new value.
  dm_.SetSetting(name, value);
  try {
    dm_.SaveSettings();
  } catch (const std::exception& e) {
    ShowAppMessage(this, e.what(), aikWarning);
  }
}

void TMain::SaveSideBarSettings() {
  // Without an open table the lists do not hold a user's choice, and saving them would overwrite
  // the one kept from the last file.
  if (!dm_.Accounts.Active()) return;
  dm_.SetSetting("SortOrder", cbSortOrder->currentText().toStdString());
  dm_.SetSetting("AccountType", cbAccountType->currentText().toStdString());
  dm_.SetSetting("Category", cbCategory->currentText().toStdString());
  try {
    // A failed write is not reported: this also runs while a file or the window closes, which must
    // go on.
    dm_.SaveSettings();
  } catch (const std::exception&) {
  }
}

void TMain::SortOrderChanged() {
  if (!dm_.Accounts.Active() || cbSortOrder->currentIndex() < 0) return;
  // The combo box was filled with the index names themselves, so its text can be used as it
  // stands.
  dm_.Accounts.SetIndexName(cbSortOrder->currentText().toStdString());
  RefreshGrid();
}

// Turns the two combo boxes into a filter expression. Item 0 is Show All and adds no condition, so
// with both at 0 the result is empty and FilterChanged leaves filtering off. A type named Joe's
// gives Account_Type = 'Joe''s'.
std::string TMain::SideBarFilter() const {
  TBrxStringList conditions;
  if (cbAccountType->currentIndex() > 0)
    conditions.AddAndCondition("Account_Type = " +
                               QuotedFilterValue(cbAccountType->currentText().toStdString()));
  if (cbCategory->currentIndex() > 0)
    conditions.AddAndCondition("Category = " +
                               QuotedFilterValue(cbCategory->currentText().toStdString()));
  return conditions.JoinWith(' ');
}

void TMain::FilterChanged() {
  if (!dm_.Accounts.Active()) return;
  // The record is noted by its id, since its row number means something else under the new filter.
  const uint32_t id = dm_.Accounts.GetCurrentRecordId();
  const std::string filter = SideBarFilter();
  // Filtering is off while the expression is replaced and comes on again only if there is one.
  dm_.Accounts.SetFiltered(false);
  dm_.Accounts.SetFilter(filter);
  dm_.Accounts.SetFiltered(!filter.empty());
  // The first record is the place to fall back on; the record that was current is then looked for
  // by its id.
  dm_.Accounts.First();
  if (id != 0) dm_.Accounts.GotoRecordId(id);
  RefreshGrid();
}

// Record commands -------------------------------------------------------------------

void TMain::EditRecord(bool add) {
  if (!dm_.Accounts.Active()) return;
  TEditDlg dialog(this);
  dialog.Table = &dm_.Accounts;
  dialog.LookupLists = &dm_.LookupLists;
  dialog.FieldLookupListNames = dm_.shFieldLookupListNames;
  dialog.AppSettings = &dm_.AppSettings;
  dialog.IsNewRecord = add;
  if (ShowFormCentred(this, dialog, true) == mrOk) {
    // The edit may have changed the lookup lists as well as the record. The filter is applied
    // again only if a choice was lost, while the grid is refreshed in either case for the changed
    // row.
    if (RefreshFilterCombos()) FilterChanged();
    RefreshGrid();
  }
}

void TMain::DeleteRecord() {
  TAppTable& accounts = dm_.Accounts;
  if (!TableNotEmpty(accounts)) return;
  // The record ids of the rows to delete, collected first: positions shift
  // with every delete.
  std::vector<uint32_t> ids;
  for (const QModelIndex& index : Grid->selectionModel()->selectedRows())
    ids.push_back(accounts.RecordIdAt(index.row()));
  // With no row selected, the command means the current record.
  if (ids.empty()) ids.push_back(accounts.GetCurrentRecordId());
  std::string question;
  if (ids.size() == 1) {
    // Name the record that goes, which may not be the current one.
    std::string name;
    const int32_t pos = accounts.FindRecordById(ids.front());
    // The name stays empty if the record is not found, and the question is still asked.
    if (pos >= 0)
      accounts.ReadRow(pos, [&] { name = accounts.FieldByName("Account_Name").AsString(); });
    question = "Are you sure you want to delete \"" + name + "?\"";
  } else {
    question = "Delete " + std::to_string(ids.size()) + " selected records?";
  }
  TMessageRequest request;
  request.owner = this;
  request.icon = TMessageIcon::Question;
  request.caption = kAppTitle;
  request.text = "Delete Record";
  request.content = question;
  request.buttons = {{mrYes, ""}, {mrNo, ""}};
  if (ShowMessageRequest(request) == mrYes) DeleteRecords(ids);
  // After a failed delete the file may be closed and not open again, so the table is tested before
  // it is used. After an answer of No the refresh does no harm.
  if (accounts.Active()) accounts.Refresh();
  RefreshGrid();
}

void TMain::DeleteRecords(const std::vector<uint32_t>& ids) {
  // Taken before anything is deleted, so that after a failure, when the file has been opened
  // again, the same record can be made current.
  const uint32_t current_id = dm_.Accounts.GetCurrentRecordId();
  // The progress window processes events: the tray's commands wait, as
  // they do under Compact.
  if (Maintenance->OnRunningChanged) Maintenance->OnRunningChanged(true);
  // The grid may repaint meanwhile: it reads nothing until the end.
  GridModel->HoldReads(true);
  // Undoes both holds on each way out, by return or by exception. The reads are released before
  // the tray's commands, and both only after ShowReopenedFile has run; DeleteRecord then refreshes
  // the grid with the reads on again.
  struct Release {
    TMain& main;
    ~Release() {
      main.GridModel->HoldReads(false);
      if (main.Maintenance->OnRunningChanged) main.Maintenance->OnRunningChanged(false);
    }
  } release{*this};
  bool deleted = false;
  try {
    deleted = DeleteAccounts(dm_, ids, this, DeleteProgress);
  } catch (const EUserFileNotSaved& e) {
    // A write that failed: said once, with the file back at its last commit.
    ShowReopenedFile(current_id);
    ShowAppMessage(this, e.what(), aikError);
    return;
  } catch (...) {
    ShowReopenedFile(current_id);
    throw;
  }
  // A result of false needs the same repair of the view as a failure, but has no message of its
  // own here.
  if (!deleted) ShowReopenedFile(current_id);
}

void TMain::ShowReopenedFile(uint32_t current_id) {
  // CloseUserFile brings the window to its state for no file. Its saving steps skip themselves, as
  // the table is already inactive.
  if (!dm_.Accounts.Active()) {
    // The file could not be opened again (its reason was shown).
    CloseUserFile();
    return;
  }
  // Opened again on the saved sort order and no filter: the side bar's
  // choices apply again, and the record that was current is again.
  SortOrderChanged();
  FilterChanged();
  // FilterChanged keeps the record it finds current, which after reopening need not be the one the
  // user was on, so that one is looked for here.
  if (current_id != 0) dm_.Accounts.GotoRecordId(current_id);
  RefreshGrid();
}

void TMain::ChooseVisibleColumns() {
  if (!dm_.Accounts.Active()) return;
  QDialog dialog(this);
  dialog.setWindowTitle("Visible Grid Columns");
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  TMainGridLayout grid(*Grid, *GridModel);
  // The list follows the display order, so item i stands for display position i, as the loop after
  // the dialog expects.
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    const TGridColumn column = grid.Column(i);
    const TField* field = dm_.Accounts.FindField(column.field_name);
    auto* item = new QListWidgetItem(
        QString::fromStdString(field != nullptr ? field->DisplayLabel() : column.field_name), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(column.visible ? Qt::Checked : Qt::Unchecked);
  }
  // A click on an item's text toggles it as a click on its box does; a
  // click on the box has toggled it by the time the click is reported.
  auto pressed_state = std::make_shared<std::pair<QListWidgetItem*, Qt::CheckState>>();
  // The state at the press is compared with the state at the click. A checked item whose text was
  // clicked is still checked, so it is toggled here; one whose box was clicked is already
  // unchecked and is left alone. The pointer is shared because both handlers need the same pair.
  connect(list, &QListWidget::itemPressed, &dialog, [pressed_state](QListWidgetItem* item) {
    *pressed_state = {item, item->checkState()};
  });
  connect(list, &QListWidget::itemClicked, &dialog, [pressed_state](QListWidgetItem* item) {
    if (pressed_state->first == item && item->checkState() == pressed_state->second)
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    pressed_state->first = nullptr;
  });
  layout->addWidget(list);
  QPushButton* apply;
  QPushButton* cancel;
  layout->addWidget(AddOkCancel(dialog, apply, cancel, "Apply", "Cancel"));
  if (ShowFormCentred(this, dialog, true) != mrOk) return;
  // Hiding a column does not change the header's order, so the positions stay right while the loop
  // goes on.
  for (int i = 0; i < list->count(); ++i)
    grid.SetColumnVisible(static_cast<size_t>(i), list->item(i)->checkState() == Qt::Checked);
  SaveGridLayout();
}

void TMain::RunSearch(bool first) {
  dm_.Accounts.DisableControls();
  // Turns the controls on again even if the search throws.
  struct Enable {
    TAppTable& table;
    ~Enable() { table.EnableControls(); }
  } enable{dm_.Accounts};
  SearchRec->Execute(first);
  // The grid, details and actions are brought to the found record by hand, as the controls are
  // still disabled until the method ends.
  SyncGridToCursor();
  ShowRecordDetails();
  UpdateActions();
}

void TMain::UpdateField() {
  TReplaceDlg dialog(&dm_.Accounts, &dm_.LookupLists, this);
  if (ShowFormCentred(this, dialog, true) == mrOk) {
    // As after an edit, the filter is rebuilt only if a chosen type or category has gone; the
    // refresh below shows the changed values in any case.
    if (RefreshFilterCombos()) FilterChanged();
    RefreshGrid();
  }
}

void TMain::CopyFieldToClipboard(const char* field_name) {
  if (!CanCopyField(field_name)) return;
  std::string text = dm_.Accounts.FieldByName(field_name).AsString();
  std::string lf;
  // Drops the carriage return of each CR LF pair, so "a\r\nb" is copied as "a\nb". A carriage
  // return on its own is kept, and the length test stops the look ahead at the last character.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  // Clipboard managers keep a password out of their history.
  CurrentClipboard().SetText(lf, std::string_view(field_name) == "Password");
  // Makes Clear Clipboard available at once, without waiting for the timer.
  UpdateActions();
}

bool TMain::IsUrl(const std::string& text) {
  std::string lower(Trim(text));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of non-ASCII text can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the prefix. The text was made lower case, so a prefix must be lower case to match.
  for (const char* prefix : UrlPrefixes)
    if (lower.rfind(prefix, 0) == 0) return true;
  return false;
}

void TMain::LaunchUrl() {
  const std::string url(Trim(FieldText("URL", false)));
  // fromUserInput also accepts an address typed without its scheme and adds one.
  if (!url.empty()) OpenOnDesktop(this, QUrl::fromUserInput(QString::fromStdString(url)), "URL");
}

void TMain::ShowSettings() {
  TSettingsDlg dialog(dm_.AppSettings, this);
  if (ShowFormCentred(this, dialog, true) == mrOk) {
    try {
      dm_.SaveSettings();
    } catch (const std::exception& e) {
      // The new settings still take effect below; only their way to the disk has failed.
      ShowAppMessage(this, e.what(), aikWarning);
    }
    RememberPosition();
    // The side bar as the user left it, not as it was last saved: applying
    // the settings selects the saved sort order and filters again.
    SaveSideBarSettings();
    ApplyViewSettings(true);
    // Comes last, after sorting and filtering have moved the rows, and does nothing if no position
    // was noted.
    RestorePosition();
  }
}

void TMain::ShowNewRecordDefaults() {
  TNewRecordDefaultsDlg dialog(dm_.LookupLists, this);
  bool saved = false;
  // The dialog runs inside the command, so its answer comes out through the captured saved. The
  // lists are read again only if the user pressed OK and the command also reported success.
  const bool written = RunUserFileCommand(
      this, dm_.QuorDatabase1, [&] { saved = ShowFormCentred(this, dialog, true) == mrOk; },
      "run New Record Defaults again");
  if (written && saved && RefreshFilterCombos()) FilterChanged();
}

// Searches the account names from the edit's text. Rows count from 0 and records from 1: at record
// 5, typing starts at row 4 and goes round, Next starts at row 5, and Previous at row 3.
void TMain::QuickFind(bool forward, bool from_next) {
  TAppTable& accounts = dm_.Accounts;
  const std::string text(Trim(edQuickFind->text().toStdString()));
  // An empty text matches the current record: nothing moves.
  if (text.empty() || !TableNotEmpty(accounts)) return;
  QuickFindBusy = true;
  // Clears the flag on ways out that do not do it themselves, such as an exception from SetRecNo;
  // left set, the flag would keep Delete disabled.
  struct NotBusy {
    TMain& main;
    ~NotBusy() { main.QuickFindBusy = false; }
  } not_busy{*this};
  // Typing tests the current record first and goes round; the buttons
  // start beside it and stop at the end.
  const int32_t from = accounts.RecNo() - 1 + (from_next ? (forward ? 1 : -1) : 0);
  int32_t pos = -1;
  try {
    pos = quick_find_names_->Find(text, from, forward, !from_next);
  } catch (const std::exception& e) {
    // The names could not be read (the table is damaged): say so, move nothing.
    QuickFindBusy = false;
    UpdateActions();
    ShowAppMessage(this, e.what(), aikError);
    return;
  }
  if (pos >= 0) {
    // A match on the current record needs no move, so the view is not redrawn while the user types
    // on.
    if (pos != accounts.RecNo() - 1) accounts.SetRecNo(pos + 1);
  } else if (from_next) {
    // Only the buttons report a miss. While typing, a message at each unmatched letter would get
    // in the way, and the cursor just stays where it is.
    UpdateActions();
    MessageDlg(this, "No more matches for \"" + text + "\" found.", TMessageIcon::Information,
               {mrOk});
  }
  // Cleared here and not left to NotBusy, which acts only after UpdateActions has read the flag
  // for Delete.
  QuickFindBusy = false;
  UpdateActions();
}

// Showing and closing --------------------------------------------------------------------

void TMain::setVisible(bool visible) {
  // The placement is put back before the window first appears, so that it
  // opens where it was, not first at the default place.
  if (visible && first_show_ && !placement_restored_) {
    // Done once: a window hidden and shown again, as from the tray, stays where the user had it.
    placement_restored_ = true;
    RestoreWindowPlacement();
  }
  QMainWindow::setVisible(visible);
}

void TMain::RestoreWindowPlacement() {
  std::optional<TWindowPlacement> placement;
  if (!FormSettingsFileName.empty()) {
    try {
      placement = LoadWindowPlacement(TIniFile(FormSettingsFileName), kMainWindowName);
    } catch (const std::exception&) {
      // An unreadable file: the default placement.
    }
  }
  std::vector<TScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    // The right and bottom edges are one past the last pixel: a screen 1920 wide at 0 gives 0 and
    // 1920, where QRect's own right() would say 1919.
    screens.push_back({area.left(), area.top(), area.left() + area.width(),
                       area.top() + area.height()});
  }
  if (placement && FitPlacementToScreens(*placement, screens)) {
    setGeometry(placement->left, placement->top, placement->right - placement->left,
                placement->bottom - placement->top);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // No placement, or one on no screen present: centred on the desktop,
    // and, where the screen has room, wide enough for the grid to show its
    // columns up to the password beside the side bar and the details.
    const QRect area = screen->availableGeometry();
    int grid = 0;
    // Adds up the widths from lines of the form name=width, down to and including Password, whose
    // width is added before the loop ends.
    for (const std::string& line : dm_.shFieldDisplayWidths.Lines()) {
      const size_t equals = line.find('=');
      // In a line without an equals sign, find gives npos, and npos + 1 wraps to 0. The number is
      // then read from the line's start, which gives 0 for a plain name.
      grid += std::atoi(line.c_str() + equals + 1);
      if (line.compare(0, equals, "Password") == 0) break;
    }
    // 221 and 380 are the widths that CreateWidgets gives the side bar and the details. If the
    // columns add up to 500, the window wants 221 + 380 + 500 + 40 = 1141 design pixels.
    const int wide = Scaled(221 + 380 + grid + 40, font());
    // Never narrower than the window already is, and never larger than the room on the screen,
    // which wins if the two disagree.
    const QSize size = QSize(std::max(width(), wide), height()).boundedTo(area.size());
    // Half of the spare room goes on each side: a window 1141 wide on an area of 1920 starts (1920
    // - 1141) / 2 = 389 pixels in.
    setGeometry(QRect(area.left() + (area.width() - size.width()) / 2,
                      area.top() + (area.height() - size.height()) / 2, size.width(),
                      size.height()));
  }
  // Maximised after the geometry is set, so that the window has a normal size to go back to.
  if (placement && placement->show_cmd == kShowMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      // The action's state may be as old as the last timer tick, so it is worked out again before
      // the key relies on it.
      UpdateActions();
      if (actnDeleteRecord->isEnabled()) actnDeleteRecord->trigger();
      // The key counts as handled even when Delete is disabled, so the grid does not act on it in
      // its own way.
      return true;
    }
  }
  if (watched == DetailDisplay && event->type() == QEvent::FocusOut) {
    // Leaving the details clears their selection and, when the keyboard
    // moved on, gives the focus back to the grid; a click elsewhere, or
    // another window, keeps the focus it chose.
    DetailDisplay->clearSelection();
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::OtherFocusReason)
      QTimer::singleShot(0, Grid, [this] { Grid->setFocus(Qt::OtherFocusReason); });
    DetailDisplay->viewport()->unsetCursor();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for instance when a minimised window is restored, but the startup work
  // is done once.
  if (!first_show_) return;
  first_show_ = false;
  // Left to the event loop, because FirstShow may open modal dialogs, and these should not run
  // inside the handling of the window's own show event.
  QTimer::singleShot(0, this, [this] { FirstShow(); });
}

void TMain::FirstShow() {
  if (!dm_.StartupWarning.empty()) ShowAppMessage(this, dm_.StartupWarning, aikWarning);
  // A file named on the command line goes before the setting that opens the last file. An argument
  // of blanks counts as none.
  const std::string first = args_.isEmpty() ? std::string() : std::string(Trim(args_.front().toStdString()));
  if (!first.empty()) {
    std::error_code error;
    // A relative name is taken from the current folder, and its dot parts are folded away: ../x
    // given in /data becomes /x. The name that is saved as LastOpenFile then works from any
    // folder.
    OpenUserFile(fs::absolute(first, error).lexically_normal().string());
  } else if (dm_.BoolSetting("OpenFileAtStartup") && !dm_.Setting("LastOpenFile").empty()) {
    OpenUserFile(dm_.Setting("LastOpenFile"));
  }
  // Needed when no file was opened, so that the panels and the tray follow the settings all the
  // same. The details are shown below, so the refresh is left out.
  ApplyViewSettings(false);
  Tray->FirstShow();
  ShowRecordDetails();
}

void TMain::Exit() {
  // Tells closeEvent that this close came from the Exit command and not from the title bar, which
  // CloseAllowed needs to know.
  ExitRequested = true;
  close();
}

void TMain::changeEvent(QEvent* event) {
  // The state is tested twice below, now and when the timer fires, since the user may have
  // restored the window in between.
  QMainWindow::changeEvent(event);
  // Hidden after the state change is handled: a window hidden inside its
  // own state change may be left half-minimised by the window manager.
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QTimer::singleShot(0, this, [this] {
      // Going to the tray may close the file: not under a running operation.
      if (isMinimized() && !Maintenance->Running()) Tray->WindowMinimized();
    });
}

void TMain::closeEvent(QCloseEvent* event) {
  if (Maintenance && Maintenance->Running()) {
    // Closing under a running operation would close its database.
    Maintenance->HoldClose();
    event->ignore();
    return;
  }
  // Asked before anything is saved or closed, so that a refused close leaves the open file as it
  // is.
  if (!Tray->CloseAllowed(ExitRequested)) {
    event->ignore();
    return;
  }
  if (dm_.Accounts.Active()) {
    SaveSideBarSettings();
    SaveGridLayout();
  }
  if (!FormSettingsFileName.empty()) {
    try {
      TIniFile ini(FormSettingsFileName);
      TWindowPlacement placement;
      // The geometry without maximising, so that a window closed while maximised still has its
      // normal size saved beside that state.
      const QRect r = normalGeometry();
      placement.show_cmd = isMaximized() ? kShowMaximized : kShowNormal;
      placement.left = r.left();
      placement.top = r.top();
      // QRect's right() is the last pixel inside, so 1 is added to store the edge after it. A
      // window 900 wide at 100 has a right() of 999 and stores 1000, and RestoreWindowPlacement
      // gets 1000 - 100 = 900 back.
      placement.right = r.right() + 1;
      placement.bottom = r.bottom() + 1;
      SaveWindowPlacement(ini, kMainWindowName, placement);
    } catch (const std::exception&) {
    }
  }
  // A close that cannot write is said once; the program quits all the same.
  const std::string failure = dm_.CloseUserFile();
  if (!failure.empty()) {
    // The window lets go of the closed file's rows before the box is up.
    ClearRecordDetails();
    ResetGridColumns();
    // The box is modal and processes events, so the grid could repaint behind it; that is why its
    // rows were let go first.
    ShowAppMessage(this, failure, aikError);
  }
  event->accept();
}

}  // namespace vl
