/*
 * Turns a message request into a QMessageBox and the clicked button back into the caller's id.
 * Requests go through the pointer current, which starts at the QMessageBox implementation and is
 * redirected while a NextMessageAnswers exists. The substitute keeps each request and answers from
 * its queue, so callers of ShowMessageRequest run unchanged with either.
 */
#include "lib/ui/message_dialogs.h"

#include <utility>

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>

#include "lib/ui/dialog_width.h"

namespace vl {
namespace {

QMessageBox::Icon ToQtIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::None: return QMessageBox::NoIcon;
    case TMessageIcon::Information: return QMessageBox::Information;
    case TMessageIcon::Question: return QMessageBox::Question;
    case TMessageIcon::Warning: return QMessageBox::Warning;
    case TMessageIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// The toolkit's standard button for a standard id, NoButton for any other.
QMessageBox::StandardButton StandardButtonFor(int id) {
  switch (id) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// Builds a new box for each request and keeps nothing between calls. The texts, flags and buttons
// are set before exec, which blocks until the box is closed.
class QtMessageDialogs : public MessageDialogs {
 public:
  int Show(const TMessageRequest& request) override {
    QMessageBox box(request.owner);
    box.setIcon(ToQtIcon(request.icon));
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    // The informative label exists only once setInformativeText has been given a text, so the
    // search for it has to follow that call.
    if (!request.content.empty()) {
      box.setInformativeText(QString::fromStdString(request.content));
      // The content is plain text too (an account's name may look like
      // markup): Qt would guess its format.
      for (QLabel* label : box.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    }
    // Set before the box is shown, since changing window flags hides a visible widget.
    if (request.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.min_width > 0) {
      // The box sizes itself to its text; a spacer across its grid holds
      // it open to the width asked for.
      if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(request.min_width, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Pairs each added button with the caller's id. The caller's ids can be arbitrary numbers, so
    // the result of exec cannot stand in for them.
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const TMessageButton& button : request.buttons) {
      QAbstractButton* added = nullptr;
      const QMessageBox::StandardButton standard = StandardButtonFor(button.id);
      // A standard id with a caption of its own takes the other branch: it shows that caption and
      // has the accept role, even for mrCancel.
      if (button.caption.empty() && standard != QMessageBox::NoButton) {
        added = box.addButton(standard);
      } else {
        added = box.addButton(QString::fromStdString(button.caption), QMessageBox::AcceptRole);
      }
      ids.emplace_back(added, button.id);
      // The first button becomes the default provisionally and a later match replaces it. For
      // mrYes, mrNo with default mrNo, Yes is set first and then No; an id that matches no button
      // leaves the first.
      if (button.id == request.default_button || ids.size() == 1) {
        if (auto* push = qobject_cast<QPushButton*>(added)) box.setDefaultButton(push);
      }
    }
    FitMessageBoxWidth(box);
    box.exec();
    // Identifies the choice by button pointer, as several buttons may share the accept role.
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : ids) {
      if (button == clicked) return id;
    }
    return mrNone;
  }
};

QtMessageDialogs qt_message_dialogs;
// Never null: it begins at the default object, and a substitute puts back the pointer it found.
MessageDialogs* current = &qt_message_dialogs;

}  // namespace

MessageDialogs& CurrentMessageDialogs() { return *current; }

int ShowMessageRequest(const TMessageRequest& request) { return current->Show(request); }

// The previous target is saved in the initializer, before the body overwrites current.
NextMessageAnswers::NextMessageAnswers() : previous_(current) { current = this; }

NextMessageAnswers::~NextMessageAnswers() { current = previous_; }

int NextMessageAnswers::Show(const TMessageRequest& request) {
  // Recorded before the queue is checked, so a request with no answer left still appears in
  // Requests(). The copy holds the owner as a bare pointer and does not keep that widget alive.
  requests_.push_back(request);
  if (answers_.empty()) return mrNone;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace vl
