/*
 * Checks which widgets a font change reaches and which font attributes it leaves alone. Labels
 * change family at any depth of the form, but not inside another window it owns; inspectors take
 * the application's family.
 */
#include "lib/ui/form_fonts.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(FormFontsTest, LabelsOfTheFormTakeTheFamilyAndKeepTheirSize) {
  QWidget form;
  auto* top = new QLabel("Top", &form);
  auto* panel = new QGroupBox(&form);
  auto* nested = new QLabel("Nested", panel);
  // A size and weight unlike the default, so that replacing the whole font instead of its family
  // would show.
  QFont big = nested->font();
  big.setPointSize(15);
  big.setBold(true);
  nested->setFont(big);
  auto* owned_dialog = new QDialog(&form);  // a window of its own, not the form's label
  auto* other = new QLabel("Other", owned_dialog);
  // Read before the change, as the value the dialog's label must still have afterwards.
  const QString other_family = other->font().family();

  SetLabelFonts(form, "Test Family");
  EXPECT_EQ(top->font().family().toStdString(), "Test Family");
  EXPECT_EQ(nested->font().family().toStdString(), "Test Family");
  EXPECT_EQ(nested->font().pointSize(), 15);
  EXPECT_TRUE(nested->font().bold());
  EXPECT_EQ(panel->font().family(), form.font().family());  // not a label
  EXPECT_EQ(other->font().family(), other_family);
}

TEST(FormFontsTest, FormsKeepTheDesktopFontAndInspectorsTakeIt) {
  QWidget form;
  const QFont before = form.font();
  UseSegoeFontOnForm(form);
  EXPECT_EQ(form.font(), before);

  QTreeWidget inspector;
  // Starts from a foreign family and size: the family must be replaced and the 13 points kept.
  QFont odd = inspector.font();
  odd.setFamily("Some Other Family");
  odd.setPointSize(13);
  inspector.setFont(odd);
  SetInspectorFonts(inspector);
  EXPECT_EQ(inspector.font().family(), QApplication::font().family());
  EXPECT_EQ(inspector.font().pointSize(), 13);
}

}  // namespace
}  // namespace vl
