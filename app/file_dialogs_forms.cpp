/*
 * Builds the dialogs that ask for a user file and its password, and checks the answers before a
 * dialog may close. Values travel through public members: the caller fills them after
 * construction, the first showEvent of the two file dialogs copies them into the edits, and done
 * writes the accepted entries back. Each done override is the gate, because returning without
 * calling QDialog::done leaves the dialog open. Password entries are read through SecretText, so
 * blanks at either end never count. The two password-change dialogs also run UpdateOK on each edit
 * to set the OK button and the text colours.
 */
#include "app/file_dialogs_forms.h"

#include <filesystem>

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/app_globals.h"
#include "crypto/secure_wipe.h"
#include "lib/file_name_text.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/file_dialogs.h"
#include "lib/ui/modal_result.h"
#include "platform/text.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

QLineEdit* PasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Makes no attempt to wipe the copies it creates, so it suits names; password edits go through
// SecretText.
std::string Trimmed(const QLineEdit& edit) { return std::string(Trim(edit.text().toStdString())); }

// The trimmed entry of a password edit; the UTF-8 copy made on the way is
// wiped, not left in freed memory.
std::string SecretText(const QLineEdit& edit) {
  QByteArray utf8 = edit.text().toUtf8();
  // The result must be copied out before the wipe below, because the trimmed text is read from the
  // utf8 buffer that the wipe overwrites.
  std::string text(Trim(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
  SecureWipe(utf8.data(), static_cast<size_t>(utf8.size()));
  return text;
}

// "/home/me/a.txt" gives "/home/me"; a bare "a.txt" gives an empty string.
std::string FolderOf(const std::string& file_name) {
  return fs::path(file_name).parent_path().string();
}

// The error_code overload does not throw: a missing or unreachable path gives false. A folder also
// gives false, which is why TNewFileDlg::done tests for folders separately.
bool FileExists(const std::string& file_name) {
  std::error_code error;
  return fs::is_regular_file(file_name, error);
}

// Works on a copy of the edit's own palette and changes the Text role alone, so its other colours
// stay as they were.
void Colour(QLineEdit& edit, const QColor& colour) {
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Text, colour);
  edit.setPalette(palette);
}

}  // namespace

// TOpenFileDlg ----------------------------------------------------------------

TOpenFileDlg::TOpenFileDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString(kAppTitle) + " - Open File");
  auto* form = new QFormLayout;
  edFilename = new QLineEdit(this);
  edFilename->setReadOnly(true);
  edFilename->setMinimumWidth(260);
  // The edit is read-only, so a name gets in only through Browse; the filter lets a click on the
  // edit open the chooser as the button does.
  edFilename->installEventFilter(this);
  btnBrowse = new QToolButton(this);
  btnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  btnBrowse->setToolTip("Browse");
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(edFilename);
  file_row->addWidget(btnBrowse);
  form->addRow("File name:", file_row);
  edPassword = PasswordEdit(this);
  form->addRow("Password:", edPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel, "&OK", "&Cancel"));
  connect(btnBrowse, &QToolButton::clicked, this, [this] { Browse(); });
  edPassword->setFocus();
}

TOpenFileDlg::~TOpenFileDlg() { SecureWipe(Password); }

// The caller sets the members after construction, so they can reach the edits only here. The flag
// limits this to the first show: a later one would overwrite what the user has typed or chosen
// since.
void TOpenFileDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!first_show_) return;
  first_show_ = false;
  edFilename->setText(QString::fromStdString(ExtractFileNameNoExt(FileName)));
  edPassword->setText(QString::fromStdString(Password));
  // Replaces whatever BrowseDir held: the chooser starts in the folder of a preset file, or in
  // InitialDir when there is none.
  BrowseDir = FileName.empty() ? InitialDir : FolderOf(FileName);
  edPassword->setFocus();
  raise();
  activateWindow();
}

bool TOpenFileDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edFilename && event->type() == QEvent::MouseButtonRelease) {
    Browse();
    // Returning true stops the release event here, so the edit does not handle the same click as
    // well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Puts the full path in FileName and shows only the bare name, so done checks FileName and never
// the edit's text. When the chooser returns nothing, the earlier choice stays.
void TOpenFileDlg::Browse() {
  TFileRequest request;
  request.owner = this;
  request.kind = TFileDialogKind::Open;
  request.initial_dir = BrowseDir;
  request.filter = Filter;
  request.default_ext = DefaultExt;
  const std::optional<std::string> chosen = ChooseFile(request);
  if (!chosen) return;
  FileName = *chosen;
  BrowseDir = FolderOf(FileName);
  edFilename->setText(QString::fromStdString(ExtractFileNameNoExt(FileName)));
  edPassword->setFocus();
}

// Checks run only for mrOk; any other result closes at once. The order is file chosen, password
// entered, file present on disk, and the first that fails shows its message and keeps the dialog
// open.
void TOpenFileDlg::done(int result) {
  if (result == mrOk) {
    if (FileName.empty()) {
      MessageDlg(this, "You must select a file to continue.", TMessageIcon::Information, {mrOk});
      return;
    }
    Password = SecretText(*edPassword);
    // An entry of blanks alone is already trimmed to nothing here, so it counts as no password.
    if (Password.empty()) {
      MessageDlg(this, "You must enter a password to continue.", TMessageIcon::Information, {mrOk});
      return;
    }
    if (!FileExists(FileName)) {
      // Said, where the dialog used to stay without a word.
      edPassword->clear();
      // Password was filled before the file was looked for, so the member is emptied along with
      // the edit when the user has to try again.
      SecureWipe(Password);
      MessageDlg(this, "The file \"" + FileName + "\" does not exist.", TMessageIcon::Warning,
                 {mrOk});
      return;
    }
  }
  QDialog::done(result);
}

// TNewFileDlg -----------------------------------------------------------------

TNewFileDlg::TNewFileDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Create New File");
  auto* layout = new QVBoxLayout(this);
  auto* info = new QLabel(
      "Enter a name for the new file below. By default, it will be created in your "
      "<b>'Documents'</b> folder under <b>'BRX Software/Vaultledger'</b>. The <b>'.vltlgr'</b> "
      "extension will be added automatically.",
      this);
  info->setWordWrap(true);
  info->setTextFormat(Qt::RichText);
  layout->addWidget(info);
  auto* form = new QFormLayout;
  edFileName = new QLineEdit(this);
  edFileName->setMinimumWidth(280);
  btnBrowse = new QToolButton(this);
  btnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  btnBrowse->setToolTip("Create File");
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(edFileName);
  file_row->addWidget(btnBrowse);
  form->addRow("File", file_row);
  edPassword = PasswordEdit(this);
  form->addRow("Password (case-sensitive)", edPassword);
  edPassword2 = PasswordEdit(this);
  form->addRow("Re-type password", edPassword2);
  layout->addLayout(form);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  connect(btnBrowse, &QToolButton::clicked, this, [this] { Browse(); });
}

void TNewFileDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!first_show_) return;
  first_show_ = false;
  edFileName->setText(QString::fromStdString(FileName));
  edFileName->setFocus();
}

void TNewFileDlg::Browse() {
  TFileRequest request;
  request.owner = this;
  request.kind = TFileDialogKind::Save;
  request.title = "Create File";
  request.initial_dir = InitialDir;
  request.filter = Filter;
  request.default_ext = DefaultExt;
  const std::optional<std::string> chosen = ChooseFile(request);
  if (!chosen) return;
  FileName = std::string(Trim(*chosen));
  // Remembers the full path, since the edit shows only its last part. With "/data/x/book.abc"
  // browsed, done turns an unchanged "book.abc" back into the full path; once the user edits it to
  // "other", the match fails and the name goes to DefaultFolder instead.
  browsed_ = FileName;
  edFileName->setText(QString::fromStdString(fs::path(FileName).filename().string()));
  edFileName->setToolTip(QString::fromStdString(FileName));
}

TNewFileDlg::~TNewFileDlg() { SecureWipe(Password); }

// Settles the full name first, then asks about overwriting, then checks the passwords. The order
// matters: the folder and exists tests must see the path with its folder and extension already
// added.
void TNewFileDlg::done(int result) {
  if (result != mrOk) {
    QDialog::done(result);
    return;
  }
  std::string name = Trimmed(*edFileName);
  if (name.empty()) {
    ShowAppMessage(this, "You must enter a file name to continue.", aikWarning);
    return;
  }
  // A browsed file keeps the folder it was browsed in.
  if (!browsed_.empty() && name == fs::path(browsed_).filename().string()) name = browsed_;
  // Takes off one pair of enclosing quotes, as a pasted path may have. The size test keeps a lone
  // quote from counting as both ends; a bare pair becomes empty and is refused by the next check.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  // A folder ("/home/me/", ".."): no name of a file.
  if (ExtractFileNameNoExt(name).find_first_not_of('.') == std::string::npos) {
    ShowAppMessage(this, "You must enter a file name to continue.", aikWarning);
    return;
  }
  // No folder part means a plain name: "book" becomes DefaultFolder, a separator, "book", a dot
  // and DefaultExt. A name with any folder part, even a relative one, skips this branch and keeps
  // its folder.
  if (fs::path(name).parent_path().empty()) {
    if (DefaultFolder.empty()) {
      ShowAppMessage(this,
                     "The folder of the user files could not be created. Choose a folder with "
                     "the browse button.",
                     aikWarning);
      return;
    }
    std::string folder = DefaultFolder;
    IncludeTrailingBackslashStr(folder);
    name = folder + RemoveFileExtStr(name) + "." + DefaultExt;
  } else {
    // Typed with its folder, or browsed: the extension that the file
    // dialog's filter shows, unless one was typed.
    if (!DefaultExt.empty()) name = AddMissingFileExt(name, DefaultExt);
  }
  std::error_code error;
  if (fs::is_directory(name, error)) {
    ShowAppMessage(this, "\"" + name + "\" is a folder. Enter a name for the new file.", aikWarning);
    return;
  }
  // Set before the remaining checks, so FileName can hold a name while the dialog is still open;
  // it counts only after an OK result.
  FileName = name;
  if (FileExists(FileName)) {
    if (AppMessageBox(this, aikQuestion, kAppTitle, "The file already exists. Overwrite?",
                      abYesNo) != aaYes)
      return;
  }
  Password = SecretText(*edPassword);
  if (Password.empty()) {
    AppMessageBox(this, aikWarning, kAppTitle, "You must enter a password to continue.", abOk);
    return;
  }
  std::string retyped = SecretText(*edPassword2);
  // Covers each way out below, the mismatch return as well as the normal close.
  TWipeAtExit wipe{&retyped};
  if (retyped != Password) {
    ShowAppMessage(this, "The re-typed password does not match.\r\nPlease re-enter your password.",
                   aikWarning);
    SecureWipe(Password);
    return;
  }
  QDialog::done(result);
}

// TCurrentPasswordDlg ---------------------------------------------------------

TCurrentPasswordDlg::TCurrentPasswordDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Current Password");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Current Password (case-sensitive)", this));
  edPassword = PasswordEdit(this);
  QFont bold = edPassword->font();
  bold.setBold(true);
  edPassword->setFont(bold);
  layout->addWidget(edPassword);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  // Connected after AddOkCancel has filled btnOK, which UpdateOK uses.
  connect(edPassword, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  UpdateOK();
}

TCurrentPasswordDlg::~TCurrentPasswordDlg() { SecureWipe(Password); }

// Compares the whole trimmed entry afresh on each change, so the button and colour follow
// deletions as well as typing. The temporary copy is wiped when the method returns.
void TCurrentPasswordDlg::UpdateOK() {
  std::string entry = SecretText(*edPassword);
  TWipeAtExit wipe{&entry};
  const bool match = entry == Password;
  btnOK->setEnabled(match);
  Colour(*edPassword, match ? QColor(Qt::darkGreen) : palette().color(QPalette::WindowText));
}

// Compares the entry with Password itself instead of relying on the button's state; a mismatch
// keeps the dialog open without a message.
void TCurrentPasswordDlg::done(int result) {
  if (result == mrOk) {
    std::string entry = SecretText(*edPassword);
    TWipeAtExit wipe{&entry};
    if (entry != Password) return;
    Password = entry;
  }
  QDialog::done(result);
}

// TChangePasswordDlg ----------------------------------------------------------

TChangePasswordDlg::TChangePasswordDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Change Password");
  auto* layout = new QVBoxLayout(this);
  QFont bold = font();
  bold.setBold(true);
  layout->addWidget(new QLabel("New Password (case-sensitive)", this));
  edPassword = PasswordEdit(this);
  edPassword->setFont(bold);
  layout->addWidget(edPassword);
  layout->addWidget(new QLabel("Re-enter new password", this));
  edPassword2 = PasswordEdit(this);
  edPassword2->setFont(bold);
  layout->addWidget(edPassword2);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  connect(edPassword, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  connect(edPassword2, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  // textChanged has not fired yet, so this first call sets the starting state: both entries are
  // empty and OK is disabled.
  UpdateOK();
}

TChangePasswordDlg::~TChangePasswordDlg() {
  SecureWipe(Password);
  SecureWipe(Password2);
}

void TChangePasswordDlg::UpdateOK() {
  std::string first = SecretText(*edPassword);
  std::string second = SecretText(*edPassword2);
  TWipeAtExit wipe{&first, &second};
  // Two empty entries are equal, so the emptiness test is needed to keep OK disabled for them.
  // "abc" and "abc " match, as both are trimmed.
  const bool ok = !first.empty() && first == second;
  btnOK->setEnabled(ok);
  Colour(*edPassword, ok ? QColor(Qt::darkGreen) : palette().color(QPalette::WindowText));
  // The second entry stays red until the pair is accepted, while the first merely returns to the
  // normal text colour.
  Colour(*edPassword2, ok ? QColor(Qt::darkGreen) : QColor(Qt::red));
}

// Repeats the test of UpdateOK on fresh copies, with a message for each failure. Password and
// Password2 are written only once both checks pass, so a refused attempt leaves them unchanged.
void TChangePasswordDlg::done(int result) {
  if (result == mrOk) {
    std::string first = SecretText(*edPassword);
    std::string second = SecretText(*edPassword2);
    TWipeAtExit wipe{&first, &second};
    if (first.empty()) {
      AppMessageBox(this, aikWarning, kAppTitle, "You must enter a password to continue.", abOk);
      return;
    }
    if (first != second) {
      AppMessageBox(this, aikWarning, kAppTitle,
                    "The re-typed password does not match.\r\nPlease re-enter your password.", abOk);
      return;
    }
    Password = first;
    Password2 = second;
  }
  QDialog::done(result);
}

}  // namespace vl
