/*
 * Checks the translation of caption|pattern filter strings into Qt name filters, and the queue of
 * answers that replaces the file dialog in tests.
 */
#include "lib/ui/file_dialogs.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(FileDialogs, FilterBecomesNameFilters) {
  EXPECT_EQ(FilterToNameFilters("Vaultledger (*.vltlgr)|*.vltlgr|All files (*.*)|*.*"),
            (std::vector<std::string>{"Vaultledger (*.vltlgr)", "All files (*.*)"}));
  // Semicolons between patterns become spaces, and the patterns are added in brackets because this
  // caption does not show them already.
  EXPECT_EQ(FilterToNameFilters("Text|*.txt;*.text"),
            (std::vector<std::string>{"Text (*.txt *.text)"}));
  EXPECT_TRUE(FilterToNameFilters("").empty());
  EXPECT_TRUE(FilterToNameFilters("caption without patterns").empty());
}

TEST(FileDialogs, TestAnswersComeInOrderThenCancel) {
  NextFileAnswers answers;
  answers.Add("/a/b.vltlgr");
  // A queued nullopt is a deliberate cancel; the third call gets the same result from an empty
  // queue.
  answers.Add(std::nullopt);
  TFileRequest request;
  request.title = "Create File";
  EXPECT_EQ(ChooseFile(request), std::optional<std::string>("/a/b.vltlgr"));
  EXPECT_EQ(ChooseFile(request), std::nullopt);
  EXPECT_EQ(ChooseFile(request), std::nullopt);  // none left
  ASSERT_EQ(answers.Requests().size(), 3u);
  EXPECT_EQ(answers.Requests()[0].title, "Create File");
}

}  // namespace
}  // namespace vl
