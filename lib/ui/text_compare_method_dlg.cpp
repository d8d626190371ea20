/*
 * Builds the radio dialog from one table, kItems, whose index doubles as button id: the same
 * number leads from method to button on showing and from button back to method on closing.
 * SelectTextCompareMethod puts the caller's method into Method, runs the dialog and copies Method
 * back on mrOk. Method has to be set before the first showing, because later ones do not read it.
 */
#include "lib/ui/text_compare_method_dlg.h"

#include <array>

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lib/ui/form_placement.h"
#include "lib/ui/modal_result.h"

namespace vl {
namespace {

struct MethodItem {
  const char* caption;
  TTextCompareMethod method;
};

// The items in the order shown; an item's number is its index here.
constexpr std::array<MethodItem, 5> kItems = {{
    {"Contains Text", TTextCompareMethod::tcmContainsText},
    {"Contains Word", TTextCompareMethod::tcmContainsWord},
    {"Starts with Text", TTextCompareMethod::tcmStartsWith},
    {"Ends with Text", TTextCompareMethod::tcmEndsWith},
    {"Exact Match", TTextCompareMethod::tcmExactMatch},
}};

}  // namespace

TTextCompareMethodDlg::TTextCompareMethodDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Select Method"));
  rgMethod = new QGroupBox(QStringLiteral("Text Compare Method"), this);
  rgMethodItems = new QButtonGroup(this);
  auto* items = new QVBoxLayout(rgMethod);
  for (size_t i = 0; i < kItems.size(); ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kItems[i].caption), rgMethod);
    // The explicit id is what done() uses as table index; ids that QButtonGroup assigns itself are
    // negative and would match no item.
    rgMethodItems->addButton(radio, static_cast<int>(i));
    items->addWidget(radio);
  }
  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rgMethod);
  layout->addWidget(buttons);
}

void TTextCompareMethodDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog that is hidden and shown again gets another show event; the flag keeps the user's
  // selection then.
  if (shown_) return;
  shown_ = true;
  // A method without an item leaves every item unchecked.
  rgMethodItems->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, hence the switch around this
  // loop.
  for (QAbstractButton* button : rgMethodItems->buttons()) button->setChecked(false);
  rgMethodItems->setExclusive(true);
  for (size_t i = 0; i < kItems.size(); ++i) {
    if (kItems[i].method == Method) rgMethodItems->button(static_cast<int>(i))->setChecked(true);
  }
}

// Both accept() and reject() end here, so Method takes the selected item on Cancel too; callers
// have to go by the result. With nothing selected checkedId() is -1, which the range test turns
// away.
void TTextCompareMethodDlg::done(int result) {
  const int item = rgMethodItems->checkedId();
  if (item >= 0 && static_cast<size_t>(item) < kItems.size()) {
    Method = kItems[static_cast<size_t>(item)].method;
  }
  QDialog::done(result);
}

bool SelectTextCompareMethod(TTextCompareMethod& method) {
  TTextCompareMethodDlg dialog(QApplication::activeWindow());
  dialog.Method = method;
  // Leaves before the copy, so a cancelled run does not touch the caller's method.
  if (ShowFormCentred(dialog.parentWidget(), dialog, true) != mrOk) return false;
  method = dialog.Method;
  return true;
}

}  // namespace vl
