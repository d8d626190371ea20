/*
 * Computes where a dialog goes and then shows it. ShowFormCentred settles the dialog's size first,
 * picks a screen, and passes both rectangles to CentredPosition, which is pure arithmetic. The
 * size must be final before the move, since the centring depends on it.
 */
#include "lib/ui/form_placement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "lib/ui/dialog_width.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/modal_run.h"

namespace vl {

QPoint CentredPosition(const QRect& owner, const QSize& dialog, const QRect& screen) {
  // A dialog wider than its owner gives a negative half: owner left 100 and width 400 with a
  // dialog of 600 gives 100 + (-200) / 2 = 0.
  int left = owner.left() + (owner.width() - dialog.width()) / 2;
  int top = owner.top() + (owner.height() - dialog.height()) / 2;
  // Edges are computed as left plus width because QRect::right() is one less than that.
  if (left + dialog.width() > screen.left() + screen.width()) {
    left = screen.left() + screen.width() - dialog.width();
  }
  if (top + dialog.height() > screen.top() + screen.height()) {
    top = screen.top() + screen.height() - dialog.height();
  }
  if (left < screen.left()) left = screen.left();
  if (top < screen.top()) top = screen.top();
  return {left, top};
}

int ShowFormCentred(QWidget* owner, QDialog& dialog, bool modal) {
  FitDialogWidth(dialog);
  // The size the dialog will show with: its layout's, unless it was sized.
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
  QScreen* screen = nullptr;
  QRect owner_rect;
  if (owner != nullptr) {
    owner_rect = owner->window()->frameGeometry();
    screen = QGuiApplication::screenAt(owner_rect.center());
    // screenAt finds nothing when the owner's centre lies off every screen, as with a window
    // dragged mostly out of view.
    if (screen == nullptr) screen = owner->screen();
  }
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect screen_rect = screen != nullptr ? screen->availableGeometry() : QRect();
  if (owner == nullptr) owner_rect = screen_rect;
  // Without a usable screen the dialog is still shown, just not placed.
  if (screen_rect.isValid()) {
    dialog.move(CentredPosition(owner_rect, dialog.frameGeometry().size(), screen_rect));
  }
  if (modal) return RunModal(dialog);
  dialog.show();
  return mrNone;
}

}  // namespace vl
