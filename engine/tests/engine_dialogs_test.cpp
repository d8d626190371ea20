/*
 * Checks how the table engine asks its host for a password: with no dialogs installed the request
 * is refused, and with dialogs installed their answer replaces the caller's password only when one
 * is given.
 */
#include "engine/engine_dialogs.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

class AnsweringDialogs : public TEngineDialogs {
 public:
  std::optional<std::string> answer;
  std::string asked;
  std::optional<std::string> AskTablePassword(std::string_view table_text) override {
    asked = table_text;
    return answer;
  }
};

class EngineDialogsTest : public ::testing::Test {
 protected:
  // The installed pointer outlives a test, while the dialogs it points to are local to the test
  // body; clearing it keeps the next test from using a dead object.
  void TearDown() override { SetEngineDialogs(nullptr); }
};

TEST_F(EngineDialogsTest, DefaultShowsNothingAndRefuses) {
  std::string password = "old";
  EXPECT_FALSE(ShowTablePasswordDialog(password, "\"Accounts\""));
  EXPECT_EQ(password, "old");
  EXPECT_EQ(EngineDialogs().ShowBuildIndexProgress("Accounts", 0), nullptr);
  EngineDialogs().ProcessMessages();
}

TEST_F(EngineDialogsTest, InstalledDialogsAnswer) {
  AnsweringDialogs dialogs;
  SetEngineDialogs(&dialogs);
  std::string password = "old";
  dialogs.answer = std::nullopt;
  EXPECT_FALSE(ShowTablePasswordDialog(password, "\"Accounts\""));
  EXPECT_EQ(dialogs.asked, "\"Accounts\"");
  EXPECT_EQ(password, "old");

  dialogs.answer = "secret";
  EXPECT_TRUE(ShowTablePasswordDialog(password, "\"Lists\""));
  EXPECT_EQ(password, "secret");

  // 254 ASCII bytes and a two-byte character: the character does not fit.
  dialogs.answer = std::string(254, 'p') + "\xC3\xA9" + "tail";
  // The cut falls before the character that does not fit, so neither half of it nor the tail after
  // it reaches the password.
  EXPECT_TRUE(ShowTablePasswordDialog(password, "\"Lists\""));
  EXPECT_EQ(password, std::string(254, 'p'));

  SetEngineDialogs(nullptr);
  EXPECT_FALSE(ShowTablePasswordDialog(password, "\"Lists\""));
}

}  // namespace
}  // namespace vl
