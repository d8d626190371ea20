/*
 * Checks how values travel between a form's controls and a dataset record, with the controls found
 * by walking the form and matched to fields by their FieldName property. The fixture posts one
 * record and binds one control to each field; tests then load, change the controls, save and read
 * the fields back. Saving needs the dataset in edit mode, so Edit comes before each save and Post
 * or Cancel after it. Further tests cover the published-property lookup, the feeding of lookup
 * lists from combos, and the date edit on its own.
 */
#include "lib/ui/control_values.h"

#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "lib/ui/combo_box.h"
#include "lib/ui/combo_edit.h"
#include "lib/ui/date_edit.h"
#include "lib/ui/edit.h"
#include "lib/ui/lookup_list_store.h"
#include "lib/ui/money_edit.h"
#include "lib/ui/published_properties.h"
#include "lib/ui/spin_edit.h"
#include "platform/database_error.h"
#include "platform/tests/memory_data_set.h"

namespace vl {
namespace {

using testing::FieldShape;
using testing::TMemoryDataSet;

// A form of bound controls, some nested two levels deep, over one record.
class ControlValuesTest : public ::testing::Test {
 protected:
  // Every control gets a parent inside form, which therefore owns it; the raw pointers below are
  // only shortcuts. The controls sit at three depths (form, panel, inner), so a walk that stopped
  // at the form's direct children would miss most of them.
  ControlValuesTest()
      : ds({{"Name", ftString, 30},
            {"Kind", ftString, 20},
            {"Login", ftString, 30},
            {"Joined", ftDate},
            {"Count", ftInteger},
            {"Amount", ftCurrency},
            {"Code", ftString, 10}}) {
    edName = Bind(new TBrxEdit(&form), "Name");
    auto* panel = new QGroupBox(&form);
    cbKind = Bind(new TBrxComboBox(panel), "Kind");
    cbKind->addItems({"", "FTP Server", "Web Site"});
    cbLogin = Bind(new TBrxComboBox(panel), "Login");
    cbLogin->setEditable(true);
    cbLogin->SetLookupListName("Login_ID");
    auto* inner = new QWidget(panel);
    edJoined = Bind(new TBrxDateEdit(inner), "Joined");
    edCount = Bind(new TBrxSpinEdit(inner), "Count");
    edAmount = Bind(new TBrxMoneyEdit(&form), "Amount");
    edCode = Bind(new TBrxComboEdit(&form), "Code");
    unbound = new TBrxEdit(&form);
    plain = new QLineEdit(&form);

    ds.Open();
    ds.Append();
    ds.FieldByName("Name").SetAsString("Mail account");
    // Deliberately in another case than the combo's item "Web Site", to show that loading matches
    // items without regard to case.
    ds.FieldByName("Kind").SetAsString("web site");
    ds.FieldByName("Login").SetAsString("jdoe");
    ds.FieldByName("Joined").SetAsDateTime(EncodeDate(2021, 3, 14));
    ds.FieldByName("Count").SetAsInteger(1234567);
    ds.FieldByName("Amount").SetAsCurrency(1234.5678);
    ds.FieldByName("Code").SetAsString("A-7");
    ds.Post();
  }
  // Sets the field name and hands the control back with its own type, so that creating, binding
  // and storing fit in one expression.
  template <typename T>
  T* Bind(T* control, const char* field) {
    control->SetFieldName(field);
    return control;
  }
  TField& F(const char* name) { return ds.FieldByName(name); }

  TMemoryDataSet ds;
  QWidget form;
  TBrxEdit* edName;
  TBrxComboBox* cbKind;
  TBrxComboBox* cbLogin;
  TBrxDateEdit* edJoined;
  TBrxSpinEdit* edCount;
  TBrxMoneyEdit* edAmount;
  TBrxComboEdit* edCode;
  TBrxEdit* unbound;
  QLineEdit* plain;
};

TEST_F(ControlValuesTest, LoadShowsEveryBoundFieldDownTheNestedContainers) {
  // Neither of these two has a field to load from: one has an empty FieldName, the other has no
  // such property. Their text must survive the load.
  unbound->setText("untouched");
  plain->setText("untouched");
  LoadControlsFromDataSet(form, ds);
  EXPECT_EQ(edName->text().toStdString(), "Mail account");
  EXPECT_EQ(cbKind->currentText().toStdString(), "Web Site");  // the item, found without case
  EXPECT_EQ(cbLogin->currentText().toStdString(), "jdoe");
  EXPECT_EQ(edJoined->text().toStdString(), "2021-03-14");
  EXPECT_EQ(edCount->value(), 1234567);  // beyond a plain spin box's range
  EXPECT_DOUBLE_EQ(edAmount->value(), 1234.5678);
  EXPECT_EQ(edCode->text().toStdString(), "A-7");
  EXPECT_EQ(unbound->text().toStdString(), "untouched");
  EXPECT_EQ(plain->text().toStdString(), "untouched");
}

TEST_F(ControlValuesTest, LoadOfNullsAndOfAValueThatIsNoItem) {
  ds.Edit();
  F("Kind").SetAsString("Mail Server");
  F("Joined").Clear();
  F("Login").Clear();
  // Both controls start with a value, so the load has to clear them actively; a control that was
  // merely skipped would still show its old contents.
  cbKind->setCurrentIndex(1);
  edJoined->setText("2000-01-01");
  LoadControlsFromDataSet(form, ds);
  // A drop-down list cannot show "Mail Server", which is not among its items, so it ends with no
  // selection instead of keeping item 1.
  EXPECT_EQ(cbKind->currentIndex(), -1);
  EXPECT_EQ(edJoined->text().toStdString(), "");
  EXPECT_EQ(cbLogin->currentText().toStdString(), "");
}

TEST_F(ControlValuesTest, SaveWritesEachControlsValueByItsKind) {
  LoadControlsFromDataSet(form, ds);
  ds.Edit();
  // The same kind of padding goes into three controls: the plain edit saves it as typed, while the
  // editable combo and the combo edit save trimmed text.
  edName->setText("  padded  ");
  cbLogin->setEditText("  jsmith ");
  edCode->setText(" B-9 ");
  cbKind->setCurrentIndex(1);
  edJoined->setText("1999-12-31");
  edCount->setValue(-42);
  // One digit more than a currency value keeps: 0.12345 is 1234.5 ten-thousandths, which rounds up
  // to 1235 and comes back as 0.1235.
  edAmount->setValue(0.12345);
  SaveControlsToDataSet(form, ds);
  ds.Post();
  EXPECT_EQ(F("Name").AsString(), "  padded  ");  // the plain edit keeps its blanks
  EXPECT_EQ(F("Login").AsString(), "jsmith");
  EXPECT_EQ(F("Code").AsString(), "B-9");
  EXPECT_EQ(F("Kind").AsString(), "FTP Server");
  EXPECT_EQ(F("Joined").AsDateTime(), EncodeDate(1999, 12, 31));
  EXPECT_EQ(F("Count").AsInteger(), -42);
  EXPECT_DOUBLE_EQ(F("Amount").AsCurrency(), 0.1235);  // four decimal places
}

TEST_F(ControlValuesTest, SaveClearsTheFieldForNoDateAndNoItem) {
  // Empty, blank, a day that does not exist, another date format, and a word: each must save as
  // null and not raise.
  const char* no_dates[] = {"", "   ", "2021-02-30", "14/03/2021", "yesterday"};
  for (const char* text : no_dates) {
    ds.Edit();
    edJoined->setText(text);
    cbKind->setCurrentIndex(-1);
    SaveControlsToDataSet(form, ds);
    ds.Post();
    EXPECT_TRUE(F("Joined").IsNull()) << '"' << text << '"';
    EXPECT_TRUE(F("Kind").IsNull());
    // Puts a date back so that the next pass again has something to clear; otherwise its null
    // could be left over from this one.
    ds.Edit();
    F("Joined").SetAsDateTime(EncodeDate(2021, 3, 14));
    ds.Post();
  }
}

TEST_F(ControlValuesTest, AFieldNameTheDataSetLacksRaises) {
  // Setting the name checks nothing against a dataset; a wrong one shows up only when a load or
  // save looks the field up.
  edCode->SetFieldName("Missing");
  EXPECT_THROW(LoadControlsFromDataSet(form, ds), EDatabaseError);
  // In edit mode the missing field is the only reason left for the save to raise.
  ds.Edit();
  EXPECT_THROW(SaveControlToField(*edCode, ds), EDatabaseError);
  ds.Cancel();
}

TEST_F(ControlValuesTest, OnlyClassesThatDeclareTheNamesPublishThem) {
  EXPECT_TRUE(HasPublishedProperty("FieldName", edName));
  EXPECT_TRUE(HasPublishedProperty("TagString", edJoined));
  EXPECT_TRUE(HasPublishedProperty("LookupListName", cbLogin));
  EXPECT_FALSE(HasPublishedProperty("LookupListName", edName));
  EXPECT_FALSE(HasPublishedProperty("FieldName", plain));
  EXPECT_FALSE(HasPublishedProperty("FieldName", nullptr));
  EXPECT_TRUE(HasPublishedProperty("text", plain));  // the toolkit's own count too
  EXPECT_EQ(PublishedString(edCount, "FieldName"), "Count");
  // A missing property reads as an empty string, the same as a property that is empty;
  // HasPublishedProperty tells the two apart.
  EXPECT_EQ(PublishedString(plain, "FieldName"), "");
}

// Knows two lists and notes each addition as "name:value:extra", so that one comparison checks
// contents and order. An empty extra leaves a trailing colon, as in "Login_ID:jsmith:".
class RecordingLists : public LookupListStore {
 public:
  bool HasLookupList(std::string_view name) override {
    return name == "Login_ID" || name == "Category";
  }
  void AddListItem(std::string_view name, std::string_view value, std::string_view extra) override {
    added.emplace_back(std::string(name) + ":" + std::string(value) + ":" + std::string(extra));
  }
  std::vector<std::string> added;
};

TEST_F(ControlValuesTest, EditableCombosOfDefinedListsAddTheirTrimmedText) {
  RecordingLists lists;
  // The parent is the inner container, so this combo lies two levels down and is reached after
  // cbLogin, which was added to the panel before that container. The expected order of additions
  // rests on this.
  auto* category = new TBrxComboBox(edJoined->parentWidget());
  category->setEditable(true);
  category->SetLookupListName("Category");
  category->setEditText("Games");
  // Editable and filled, but its list is not one the store knows, so nothing is added for it.
  auto* undefined = new TBrxComboBox(&form);
  undefined->setEditable(true);
  undefined->SetLookupListName("Nowhere");
  undefined->setEditText("x");
  cbKind->SetLookupListName("Category");  // a drop-down list adds nothing
  cbKind->setCurrentIndex(1);
  cbLogin->setEditText("  jsmith ");
  UpdateLookupListsFromControls(form, lists);
  EXPECT_EQ(lists.added, (std::vector<std::string>{"Login_ID:jsmith:", "Category:Games:"}));
}

TEST(DateEditTest, TextDateAndCalendar) {
  // Blanks around the date are accepted, text after it is not. 2021 is no leap year, so it has no
  // 29 February, and the years run from 1 to 9999.
  const std::pair<const char*, bool> texts[] = {
      {"2021-03-14", true}, {" 2021-03-14 ", true}, {"0001-01-01", true}, {"9999-12-31", true},
      {"", false},          {"2021-3-14x", false},  {"2021-02-29", false}, {"10000-01-01", false},
  };
  for (const auto& [text, valid] : texts) EXPECT_EQ(IsValidDate(text), valid) << text;

  TBrxDateEdit edit;
  // The fraction is the time of day, 0.75 being 18:00; reading the date back gives the whole day
  // without it.
  edit.SetDate(EncodeDate(2020, 2, 29) + 0.75);  // the time of day is not shown
  EXPECT_EQ(edit.text().toStdString(), "2020-02-29");
  EXPECT_EQ(edit.Date(), EncodeDate(2020, 2, 29));
  edit.setText("not a date");
  EXPECT_FALSE(edit.Date().has_value());

  edit.Button()->trigger();
  ASSERT_NE(edit.Calendar(), nullptr);
  // Emitting the signal stands in for a click on a day; the edit takes that date and hides the
  // calendar.
  emit edit.Calendar()->clicked(QDate(2024, 7, 1));
  EXPECT_EQ(edit.text().toStdString(), "2024-07-01");
  EXPECT_FALSE(edit.Calendar()->isVisible());
}

}  // namespace
}  // namespace vl
