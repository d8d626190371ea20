// The printed password list: pages laid out without a printer, the rows the
// command reads from the open file, and a PDF written offscreen.
#include <QGuiApplication>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>

#include "app/print_layout.h"
#include "app/print_painter.h"
#include "app/print_report.h"
#include "app/tests/program_fixture.h"

namespace vl {
namespace {

// Only the account name differs from row to row, so a test can tell which row landed where by
// looking up "name0", "name1" and so on. No cell holds a bare number, which keeps the rows apart
// from the page number looked up as "1", "2" and so on.
std::vector<TPrintRow> Rows(int count) {
  std::vector<TPrintRow> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({"name" + std::to_string(i), "login", "pass", "type", "cat"});
  return rows;
}

// Matches the whole text and returns the first item that has it, or null when there is none. The
// pointer leads into the page's own Items, so the page must outlive it; the callers keep the page
// in a local for that reason.
const TPrintItem* Find(const TPrintPage& page, const std::string& text) {
  for (const TPrintItem& item : page.Items)
    if (item.Text == text) return &item;
  return nullptr;
}

// Find stops at the first match, so it would not notice a label drawn twice; the count does.
int Count(const TPrintPage& page, const std::string& text) {
  int n = 0;
  for (const TPrintItem& item : page.Items) n += item.Text == text;
  return n;
}

// Letter with 0.25 inch margins: 8 by 10.5 inches of 96 report pixels.
constexpr double kLetterWidth = 768, kLetterHeight = 1008;

TEST(PrintLayoutTest, PagesHoldTheirRowsWithHeaderAndNumberOnEach) {
  // 58 rows fit under the title on the first page, 60 on the others.
  struct Case {
    int rows;
    // The expected rows of each page in turn; the size of the list is the expected page count. No
    // rows still gives one page holding 0 rows. 59 rows spill a single row, and 178 = 58 + 60 + 60
    // fills the last page exactly without starting a blank fourth one.
    std::vector<int> per_page;
  };
  const Case cases[] = {{0, {0}}, {1, {1}}, {58, {58}}, {59, {58, 1}}, {130, {58, 60, 12}},
                        {178, {58, 60, 60}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::vector<TPrintRow> rows = Rows(c.rows);
    TPrintLayout layout("Password List - f - 1/2/26", rows, kLetterWidth, kLetterHeight);
    ASSERT_EQ(layout.PageCount(), static_cast<int>(c.per_page.size()));
    // Runs on across the pages while r starts again at 0 on each. With 130 rows the second page
    // must begin with name58 and the third with name118, so a row lost or repeated at a page break
    // fails the lookup.
    int next = 0;
    for (int p = 0; p < layout.PageCount(); ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(layout.RowsOnPage(p), c.per_page[static_cast<size_t>(p)]);
      const TPrintPage page = layout.Page(p);
      EXPECT_EQ(Find(page, "Password List - f - 1/2/26") != nullptr, p == 0);
      const TPrintItem* header = Find(page, "Account Name");
      ASSERT_NE(header, nullptr);
      // The title takes its height from the first page only; later pages start with the header at
      // the very top, which is where their two extra rows come from.
      EXPECT_EQ(header->Y, p == 0 ? TPrintLayout::kTitleHeight : 0);
      EXPECT_EQ(header->Font, TPrintFont::Header);
      for (const char* label : {"Login ID", "Password", "Account Type", "Category"})
        EXPECT_EQ(Count(page, label), 1) << label;
      const TPrintItem* number = Find(page, std::to_string(p + 1));
      ASSERT_NE(number, nullptr);
      // The number's box is 48 wide and ends at the right margin: 768 - 48 = 720.
      EXPECT_EQ(number->X, 720);
      EXPECT_LE(number->Y + number->Height, kLetterHeight);
      // The page's rows, in order, below the header and above the footer.
      for (int r = 0; r < layout.RowsOnPage(p); ++r, ++next) {
        const TPrintItem* name = Find(page, "name" + std::to_string(next));
        ASSERT_NE(name, nullptr) << next;
        EXPECT_EQ(name->Y, header->Y + TPrintLayout::kHeaderHeight + r * TPrintLayout::kDetailHeight);
        EXPECT_LE(name->Y + name->Height, number->Y);
      }
    }
    EXPECT_EQ(next, c.rows);
  }
}

TEST(PrintLayoutTest, BandsSitAtTheirPositionsAndScaleToANarrowerPage) {
  // One-letter cells differ from each other, from the header labels and from the page number, so
  // Find can only return the cell meant.
  const std::vector<TPrintRow> rows = {{"n", "l", "p", "t", "c"}};
  QPrinter printer;
  SetUpReportPrinter(printer);
  const QSizeF letter = PrintableReportSize(printer);
  EXPECT_NEAR(letter.width(), kLetterWidth, 0.5);
  EXPECT_NEAR(letter.height(), kLetterHeight, 0.5);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const QSizeF a4 = PrintableReportSize(printer);
  // 210 mm less two quarter-inch margins is about 7.77 inches, or 745.7 report pixels. The A4
  // scale is then about 745.7 / 768 = 0.971.
  EXPECT_NEAR(a4.width(), (210 / 25.4 - 0.5) * 96, 0.5);
  struct Case {
    QSizeF size;
    double scale;
  };
  // The last case is wider than Letter and still expects a scale of 1: the layout shrinks to fit
  // but does not grow.
  for (const Case& c : {Case{letter, 1.0}, Case{a4, a4.width() / kLetterWidth},
                        Case{QSizeF(1000, 1000), 1.0}}) {
    TPrintLayout layout("Title", rows, c.size.width(), c.size.height());
    EXPECT_NEAR(layout.Scale(), c.scale, 1e-9);
    const TPrintPage page = layout.Page(0);
    struct Expected {
      const char* text;
      double x, width;
      TPrintFont font;
    };
    for (const Expected& e : {Expected{"n", 0, 137, TPrintFont::Text},
                              Expected{"l", 144, 233, TPrintFont::Fixed},
                              Expected{"p", 384, 161, TPrintFont::Fixed},
                              Expected{"t", 552, 105, TPrintFont::Text},
                              Expected{"c", 664, 105, TPrintFont::Text},
                              Expected{"1", 720, 48, TPrintFont::Footer}}) {
      const TPrintItem* item = Find(page, e.text);
      ASSERT_NE(item, nullptr) << e.text;
      EXPECT_NEAR(item->X, e.x * c.scale, 1e-9) << e.text;
      // The last column would run over the edge: 664 + 105 = 769 on a page 768 wide. Its width is
      // cut to the 104 that remain, and on narrower paper the same cut applies after scaling.
      EXPECT_NEAR(item->Width, std::min(e.width * c.scale, c.size.width() - item->X), 1e-9)
          << e.text;
      EXPECT_EQ(item->Font, e.font) << e.text;
      EXPECT_LE(item->X + item->Width, c.size.width() + 1e-9) << e.text;
    }
  }
  EXPECT_EQ(PrintFontPixels(TPrintFont::Title), 16);
  EXPECT_EQ(PrintFontPixels(TPrintFont::Header), 11);
  EXPECT_EQ(PrintFontPixels(TPrintFont::Fixed), 11);
  EXPECT_EQ(PrintFontPixels(TPrintFont::Text), 9);
}

TEST(PrintLayoutTest, APdfHasThePagesOfTheLayout) {
  TempFolder folder;
  struct Case {
    QPageSize::PageSizeId paper;
    int rows;
  };
  for (const Case& c : {Case{QPageSize::Letter, 0}, Case{QPageSize::Letter, 130},
                        Case{QPageSize::A4, 130}}) {
    const std::string file = folder.Path() + "/list.pdf";
    const std::vector<TPrintRow> rows = Rows(c.rows);
    QPrinter printer(QPrinter::HighResolution);
    SetUpReportPrinter(printer);
    // Set after SetUpReportPrinter so that the case's paper is the one in force, and before
    // PrintableReportSize, which must measure that paper.
    printer.setPageSize(QPageSize(c.paper));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    const QSizeF area = PrintableReportSize(printer);
    const int expected = TPrintLayout("t", rows, area.width(), area.height()).PageCount();
    // The file is read back while the printer still exists, so the painting has to be finished by
    // the time this call returns.
    EXPECT_EQ(PaintPasswordList(printer, "t", rows), expected);
    std::ifstream in(file, std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset the
    // search.
    const QString text = QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size()));
    // Each page is an object of type /Page. The character after it must not be "s", or the /Pages
    // node of the page tree would be counted too.
    EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page[^s]")), expected) << c.rows;
  }
}

class PrintRowsTest : public ProgramTest {};

TEST_F(PrintRowsTest, RowsFollowTheGridsOrderAndFilterAndMasks) {
  Start();
  NewFile();
  struct Record {
    const char* name;
    const char* type;
    const char* password;
  };
  for (const Record& r : {Record{"delta", "Web Site", "pä55"}, Record{"alpha", "FTP Server", "x"},
                          Record{"charlie", "Web Site", "yy"}, Record{"bravo", "Web Site", "zzz"}}) {
    // The answer is queued first because the editor runs modally inside the trigger.
    AnswerRecord(r.name, r.password, r.type);
    Main().actnAddRecord->trigger();
  }
  Main().cbSortOrder->setCurrentText("Account Name");
  Main().cbAccountType->setCurrentText("Web Site");
  // Moves off the first row, to delta, so that a read which left the cursor somewhere else would
  // show in the checks of the current record.
  Dm().Accounts.Last();
  const std::string current = Dm().Accounts.FieldByName("Account_Name").AsString();
  struct Case {
    bool mask;
    std::vector<std::string> passwords;
  };
  // Sorted by name with the FTP record filtered out, the order is bravo, charlie, delta. The mask
  // has one star for each character, not each byte: "pä55" takes five bytes in UTF-8 but gives
  // four stars.
  for (const Case& c : {Case{false, {"zzz", "yy", "pä55"}}, Case{true, {"***", "**", "****"}}}) {
    Dm().MaskPasswordOn = c.mask;
    const std::vector<TPrintRow> rows = ReadPrintRows(Dm());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].AccountName, "bravo");
    EXPECT_EQ(rows[1].AccountName, "charlie");
    EXPECT_EQ(rows[2].AccountName, "delta");
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Password, c.passwords[i]);
    EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), current);
  }
  // The command previews the list on Letter paper with its title.
  bool previewed = false;
  modal_.Add([&](QDialog& d) {
    auto* preview = dynamic_cast<QPrintPreviewDialog*>(&d);
    // A failed assertion here leaves only the lambda; previewed then stays false and the check
    // after the trigger fails as well.
    ASSERT_NE(preview, nullptr);
    QPrinter& printer = *preview->printer();
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Inch).left(), 0.25, 1e-6);
    EXPECT_EQ(printer.docName().toStdString(), PasswordListTitle(CurrentFile, QDate::currentDate()));
    previewed = true;
    d.done(0);
  });
  Main().actnPrintReport->trigger();
  EXPECT_TRUE(previewed);
  EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), current);
  // An empty filter result still prints a page.
  Main().cbAccountType->setCurrentText("Message Server");
  EXPECT_TRUE(ReadPrintRows(Dm()).empty());
  // The title drops the folder and the extension. The date follows the system locale, so the
  // expected text is built with that locale instead of being spelled out.
  EXPECT_EQ(PasswordListTitle("/home/u/My File.vltlgr", QDate(2026, 3, 4)),
            "Password List - My File - " +
                QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat).toStdString());
}

// The override cursor's shape now; Qt::ArrowCursor when none is set.
Qt::CursorShape OverrideShape() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
}

// Building the list of a large file takes seconds with the window frozen:
// the wait cursor shows while the rows are read and each time the pages are
// built, never while the preview waits for the user, and is given back
// also when the build raises.
TEST_F(PrintRowsTest, TheWaitCursorShowsWhileTheListIsBuiltAndOnlyThen) {
  Start();
  NewFile();
  for (const char* name : {"alpha", "bravo", "charlie"}) {
    AnswerRecord(name, "pw");
    Main().actnAddRecord->trigger();
  }
  std::vector<Qt::CursorShape> seen;
  // Reading the rows opens SearchTable, which makes this event a way to look at the cursor in the
  // middle of the read.
  Dm().SearchTable.AfterOpen = [&](TDataSet&) { seen.push_back(OverrideShape()); };
  // Notes the cursor and then paints as usual, so the preview gets real pages.
  const TListPainter watched = [&](QPrinter& printer, const std::string& title,
                                   const std::vector<TPrintRow>& rows) {
    seen.push_back(OverrideShape());
    return PaintPasswordList(printer, title, rows);
  };
  modal_.Add([&](QDialog& d) {
    // The preview is up, its pages built: the user's turn.
    seen.push_back(OverrideShape());
    // A build again, as another paper chosen in the preview makes one.
    d.findChild<QPrintPreviewWidget*>()->updatePreview();
    seen.push_back(OverrideShape());
    d.done(0);
  });
  PrintReport(Main(), Dm(), watched);
  // In order: the read, the first build, the user's turn, the rebuild, the user's turn again. An
  // extra read or build would add an entry and fail the comparison too.
  EXPECT_EQ(seen, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor, Qt::ArrowCursor,
                                                Qt::WaitCursor, Qt::ArrowCursor}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The handler refers to the local list, while the data module lives on until TearDown; it must
  // be gone before the list is.
  Dm().SearchTable.AfterOpen = nullptr;

  // A record page that cannot be read: the read raises, and the cursor is
  // the user's again.
  ReopenWithADamagedRecordPage(400);  // several record pages
  // An assertion that fails inside the helper returns only from the helper, so the test has to
  // stop itself here.
  if (HasFatalFailure()) return;
  bool painted = false;
  // The table opens despite the damage, and the error comes only when its rows are read. That is
  // before any page is built, so the painter must not be called, and no dialog answer is queued.
  EXPECT_ANY_THROW(PrintReport(Main(), Dm(), [&](QPrinter&, const std::string&,
                                                 const std::vector<TPrintRow>&) {
    painted = true;
    return 0;
  }));
  EXPECT_FALSE(painted);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vl
