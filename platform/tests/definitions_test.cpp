/*
 * Checks the collections that describe fields and indexes. Names are unique without regard to
 * case, on adding and on renaming, and lookups by name raise an error when nothing matches. Assign
 * makes an independent collection that enforces the same rule.
 */
#include "platform/field_def.h"
#include "platform/index_def.h"

#include <gtest/gtest.h>

#include "platform/database_error.h"

namespace vl {
namespace {

TEST(FieldDefs, NamesAreUniqueWithoutCaseAndNumberedByPosition) {
  TFieldDefs defs;
  defs.Add("Name", ftString, 30, true);
  TFieldDef& age = defs.Add("Age", ftInteger);
  EXPECT_EQ(age.FieldNo(), 2);
  try {
    defs.Add("NAME", ftString, 10);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Duplicate name 'NAME' in TFieldDefs");
  }
  EXPECT_THROW(age.SetName("name"), EDatabaseError);
  age.SetName("AGE");  // the same name in other letters is fine
  EXPECT_EQ(defs.IndexOf("age"), 1);
  EXPECT_EQ(defs.Find("NAME").Size(), 30);
  EXPECT_TRUE(defs.Find("Name").Required());
  try {
    defs.Find("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Missing' not found");
  }
  defs.Delete(0);
  // Field numbers follow position, so removing the first definition turns number 2 into 1. The
  // reference to the remaining one stays usable.
  EXPECT_EQ(age.FieldNo(), 1);
  TFieldDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0].Name(), "AGE");
  // The copy holds one definition, so index 1 is out of range and raises an error.
  EXPECT_THROW(copy[1], EDatabaseError);
}

TEST(IndexDefs, DefinitionsKeepTheirFieldListsAndStandAloneCopies) {
  TIndexDefs defs;
  TIndexDef& name = defs.Add("Account Name", "Account_Name", {ixCaseInsensitive});
  name.SetCaseInsFields("Account_Name");
  defs.Add("Category", "Category;Account_Name", {ixCaseInsensitive});
  EXPECT_EQ(defs.Find("category").Fields(), "Category;Account_Name");
  EXPECT_THROW(defs.Add("CATEGORY", "x", {}), EDatabaseError);
  try {
    defs.Find("By Name");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Index 'By Name' not found");
  }
  TIndexDef copy = name;  // a copy belongs to no collection
  // Outside the collection the name "Category" is free; the same rename on the original is refused
  // below.
  copy.SetName("Category");
  EXPECT_EQ(copy.CaseInsFields(), "Account_Name");
  // Each option is one bit, at the position of its enumerator.
  EXPECT_EQ(copy.Options().Bits(), 1u << ixCaseInsensitive);
  EXPECT_THROW(name.SetName("Category"), EDatabaseError);
  TIndexDefs other;
  other.Assign(defs);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_THROW(other[0].SetName("category"), EDatabaseError);
}

}  // namespace
}  // namespace vl
